#pragma once
// One compiled URL Pattern component: the parts turned into a small automaton that is run by
// tracking the set of live states (no backtracking), so a test costs at most
// |value| x |states| steps whatever the value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/url_pattern/part.h"

namespace korvel::net {

class CompiledComponent {
 public:
  // Nothing when the pattern string does not parse (see parse_pattern_string).
  static std::optional<CompiledComponent> compile(std::string_view pattern,
                                                  const pattern_detail::PatternOptions& options,
                                                  const pattern_detail::EncodingCallback& encode,
                                                  UrlPatternError* error);

  bool matches(std::string_view value) const;
  const std::string& pattern() const { return pattern_; }

 private:
  struct State {
    enum class Kind { Epsilon, Byte, AnyExcept, Any } kind = Kind::Epsilon;
    char byte = 0;             // Byte: this byte; AnyExcept: every byte but this one
    int next = -1;             // after consuming a byte
    std::vector<int> epsilon;  // moves without consuming
  };
  struct Fragment {
    int start;
    int accept;  // an Epsilon state with no moves yet
  };
  class Builder;

  void add_closure(int state, std::vector<char>& live, std::vector<int>& list) const;

  std::string pattern_;
  std::vector<State> states_;
  int start_ = 0;
  int accept_ = 0;
};

}  // namespace korvel::net
