/*
 * Turns a component pattern's parsed parts into a Thompson automaton and runs it over a value.
 * compile parses the pattern string and has Builder chain one fragment per part onto an initial
 * empty fragment, then records the start and accepting states. matches advances the set of live
 * states one byte at a time, with add_closure following epsilon moves. All states sit in one
 * vector and refer to each other by index, so Builder only appends.
 */
#include "net/url_pattern/component.h"

namespace korvel::net {

using pattern_detail::Part;
using pattern_detail::PartModifier;
using pattern_detail::PartType;

// Thompson's construction: each fragment has one start and one accepting state.
class CompiledComponent::Builder {
 public:
  explicit Builder(std::vector<State>& states) : states_(states) {}

  Fragment empty() {
    int s = add();
    return {s, s};
  }
  // A chain of Byte states, so "ab" gives empty, then 'a', then 'b'; empty text yields just the
  // empty fragment.
  Fragment literal(std::string_view text) {
    Fragment fragment = empty();
    for (char c : text) fragment = concat(fragment, single(State::Kind::Byte, c));
    return fragment;
  }
  Fragment single(State::Kind kind, char byte) {
    int s = add();
    int accept = add();
    states_[s].kind = kind;
    states_[s].byte = byte;
    states_[s].next = accept;
    return {s, accept};
  }
  Fragment concat(Fragment a, Fragment b) {
    // a's accepting state gains an epsilon move to b's start, so only b's accept ends the result.
    states_[a.accept].epsilon.push_back(b.start);
    return {a.start, b.accept};
  }
  // Puts a between a new start and a new accept. may_skip lets the start jump straight to accept,
  // allowing zero passes, and may_repeat loops a's accept back to its start, allowing more than
  // one.
  Fragment repeat(Fragment a, bool may_skip, bool may_repeat) {
    int s = add();
    int accept = add();
    states_[s].epsilon.push_back(a.start);
    if (may_skip) states_[s].epsilon.push_back(accept);
    if (may_repeat) states_[a.accept].epsilon.push_back(a.start);
    states_[a.accept].epsilon.push_back(accept);
    return {s, accept};
  }
  Fragment modified(Fragment a, PartModifier modifier) {
    switch (modifier) {
      case PartModifier::None:
        return a;
      case PartModifier::Optional:
        return repeat(a, true, false);
      case PartModifier::ZeroOrMore:
        return repeat(a, true, true);
      case PartModifier::OneOrMore:
        return repeat(a, false, true);
    }
    return a;
  }
  // The text a wildcard part matches: "[^delimiter]+?" or ".*".
  Fragment wildcard(const Part& part, std::string_view delimiter) {
    // A full wildcard takes any bytes, including none. A segment wildcard needs at least one byte
    // and excludes only the delimiter's first byte. Lazy versus greedy does not matter here, since
    // matches only asks whether the whole value is accepted.
    if (part.type == PartType::FullWildcard) {
      return repeat(single(State::Kind::Any, 0), true, true);
    }
    Fragment one = delimiter.empty() ? single(State::Kind::Any, 0)
                                     : single(State::Kind::AnyExcept, delimiter[0]);
    return repeat(one, false, true);
  }
  // The regular expression the standard generates for one part, as an automaton.
  Fragment part(const Part& part, std::string_view delimiter) {
    if (part.type == PartType::FixedText) return modified(literal(part.value), part.modifier);
    bool repeating =
        part.modifier == PartModifier::ZeroOrMore || part.modifier == PartModifier::OneOrMore;
    if (!repeating) {
      // "(?:prefix(regexp)suffix)modifier"
      Fragment body =
          concat(concat(literal(part.prefix), wildcard(part, delimiter)), literal(part.suffix));
      return modified(body, part.modifier);
    }
    if (part.prefix.empty() && part.suffix.empty()) {
      return modified(wildcard(part, delimiter), part.modifier);
    }
    // "(?:prefix((?:regexp)(?:suffix prefix(?:regexp))*)suffix)" and "?" for zero-or-more.
    Fragment again =
        concat(concat(literal(part.suffix), literal(part.prefix)), wildcard(part, delimiter));
    Fragment body = concat(literal(part.prefix), wildcard(part, delimiter));
    body = concat(concat(body, repeat(again, true, true)), literal(part.suffix));
    // For zero-or-more, the whole body becomes optional, so an empty value also matches.
    return part.modifier == PartModifier::ZeroOrMore ? repeat(body, true, false) : body;
  }

 private:
  int add() {
    states_.emplace_back();
    return static_cast<int>(states_.size()) - 1;
  }
  std::vector<State>& states_;
};

std::optional<CompiledComponent> CompiledComponent::compile(
    std::string_view pattern, const pattern_detail::PatternOptions& options,
    const pattern_detail::EncodingCallback& encode, UrlPatternError* error) {
  std::optional<std::vector<Part>> parts =
      pattern_detail::parse_pattern_string(pattern, options, encode, error);
  if (!parts) return std::nullopt;
  CompiledComponent component;
  component.pattern_ = std::string(pattern);
  Builder builder(component.states_);
  Fragment whole = builder.empty();
  for (const Part& part : *parts)
    whole = builder.concat(whole, builder.part(part, options.delimiter));
  component.start_ = whole.start;
  component.accept_ = whole.accept;
  return component;
}

void CompiledComponent::add_closure(int state, std::vector<char>& live,
                                    std::vector<int>& list) const {
  // An explicit stack: epsilon chains can be as long as the pattern.
  std::vector<int> stack{state};
  // live marks a state on its first visit, so each state enters the list at most once per byte,
  // which bounds the work by the state count.
  while (!stack.empty()) {
    int s = stack.back();
    stack.pop_back();
    if (live[s]) continue;
    live[s] = 1;
    list.push_back(s);
    for (int next : states_[s].epsilon) stack.push_back(next);
  }
}

bool CompiledComponent::matches(std::string_view value) const {
  std::vector<char> live(states_.size(), 0);
  std::vector<int> current;
  std::vector<int> next;
  add_closure(start_, live, current);
  for (char c : value) {
    std::fill(live.begin(), live.end(), 0);
    next.clear();
    for (int s : current) {
      const State& state = states_[s];
      bool taken = (state.kind == State::Kind::Byte && state.byte == c) ||
                   (state.kind == State::Kind::AnyExcept && state.byte != c) ||
                   state.kind == State::Kind::Any;
      // Epsilon states in current never take a byte; they are listed only as members of a closure.
      if (taken) add_closure(state.next, live, next);
    }
    current.swap(next);
    // With no live state left, no continuation can match, so the rest of the value is not read.
    if (current.empty()) return false;
  }
  // Accepted only if the accepting state is live after the last byte; for an empty value, accept
  // must be reachable from start by epsilon moves alone.
  for (int s : current) {
    if (s == accept_) return true;
  }
  return false;
}

}  // namespace korvel::net
