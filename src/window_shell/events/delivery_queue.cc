/*
 * Keeps, under one mutex, a queue per web view label of events and held actions, and sends the
 * events in batches so that at most one batch per view is in the engine. An emitter calls push,
 * arranges a take_batch on the main thread when push returns true, and may then block in
 * wait_for_room. The main thread takes a batch and hands it to the engine, and on completion calls
 * finished, which says whether another take_batch is due. Held actions come out through
 * take_due_actions while nothing is in flight, or through drop_view.
 */
#include "window_shell/events/delivery_queue.h"

#include <utility>

namespace korvel::window_shell {

DeliveryQueue::DeliveryQueue(Limits limits) : limits_(limits) {}

// Example: event "progress" (8 bytes), a 20-byte payload, a 16-character document token and two
// handler ids cost 32 + 8 + 20 + 16 + 16 = 92.
std::size_t DeliveryQueue::cost(const EventDelivery& delivery) {
  constexpr std::size_t kFraming = 32;
  return kFraming + delivery.event.size() + delivery.payload_json.size() +
         delivery.document.size() + delivery.handler_ids.size() * sizeof(std::uint64_t);
}

bool DeliveryQueue::push(const std::string& webview, EventDelivery delivery) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  View& view = views_[webview];
  // Bytes count from queuing and leave only in finished, so held_bytes covers queued and in-flight
  // events alike; the view is created here on its first event.
  view.held_bytes += cost(delivery);
  view.queued.push_back({std::move(delivery), {}});
  // Only the push that finds the view idle gets true, so concurrent emitters arrange one
  // take_batch between them.
  if (view.in_flight || view.send_arranged) return false;
  view.send_arranged = true;
  return true;
}

void DeliveryQueue::wait_for_room(const std::string& webview) {
  std::unique_lock lock(mutex_);
  const auto has_room = [&] {
    if (closed_) return true;
    const auto view = views_.find(webview);
    // A missing view holds nothing, as after drop_view or after finished erased it.
    return view == views_.end() || view->second.held_bytes <= limits_.max_queued_bytes;
  };
  if (has_room()) return;
  ++waiting_;
  room_.wait(lock, has_room);
  --waiting_;
}

std::optional<DeliveryQueue::Batch> DeliveryQueue::take_batch(const std::string& webview) {
  std::lock_guard lock(mutex_);
  const auto found = views_.find(webview);
  if (found == views_.end()) return std::nullopt;
  View& view = found->second;
  // The arranged send is running now, so the flag clears even when no batch comes of it.
  view.send_arranged = false;
  if (view.in_flight || view.queued.empty()) return std::nullopt;
  Batch batch;
  batch.ticket = next_ticket_++;
  std::size_t bytes = 0;
  // At least one event, however large, so that every event goes out; a held action ends the
  // batch, since it is due when the batch has been dispatched.
  while (!view.queued.empty() && !view.queued.front().action &&
         (batch.events.empty() ||
          bytes + cost(view.queued.front().delivery) <= limits_.max_batch_bytes)) {
    // Example with the 512 KiB default and three 300 KiB events: the first goes in alone, and the
    // second stops the loop since 600 KiB would pass the bound.
    bytes += cost(view.queued.front().delivery);
    batch.events.push_back(std::move(view.queued.front().delivery));
    view.queued.pop_front();
  }
  // Empty only when the front entry is a held action, which take_due_actions releases.
  if (batch.events.empty()) return std::nullopt;
  view.in_flight = batch.ticket;
  view.in_flight_bytes = bytes;
  return batch;
}

bool DeliveryQueue::finished(const std::string& webview, std::uint64_t ticket) {
  bool more = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(webview);
    // After drop_view the view has no in_flight or a later ticket, so a stale report changes
    // nothing.
    if (found == views_.end() || found->second.in_flight != ticket) return false;
    View& view = found->second;
    view.in_flight.reset();
    view.held_bytes -= view.in_flight_bytes;
    view.in_flight_bytes = 0;
    more = !view.queued.empty();
    // The caller takes the next batch itself, so no other send needs arranging.
    if (more) view.send_arranged = true;
    // An idle view disappears, which hold_until_sent then reads as nothing pending.
    if (view.queued.empty() && !view.send_arranged) views_.erase(found);
  }
  // Notified after the lock is released; each waiting emitter re-checks its own view.
  room_.notify_all();
  return more;
}

std::optional<std::function<void()>> DeliveryQueue::hold_until_sent(const std::string& webview,
                                                                    std::function<void()> action) {
  std::lock_guard lock(mutex_);
  const auto found = views_.find(webview);
  if (found == views_.end() || (found->second.queued.empty() && !found->second.in_flight)) {
    // With nothing ahead of it the action is never stored, and the caller owns it again.
    return action;
  }
  found->second.queued.push_back({{}, std::move(action)});
  return std::nullopt;
}

std::vector<std::function<void()>> DeliveryQueue::take_due_actions(const std::string& webview) {
  std::vector<std::function<void()>> due;
  std::lock_guard lock(mutex_);
  const auto found = views_.find(webview);
  // While a batch is in flight the actions behind it are not yet due.
  if (found == views_.end() || found->second.in_flight) return due;
  auto& queued = found->second.queued;
  // Only the leading actions: the first queued event stops the loop, since actions after it wait
  // for that event's batch.
  while (!queued.empty() && queued.front().action) {
    due.push_back(std::move(queued.front().action));
    queued.pop_front();
  }
  return due;
}

std::vector<std::function<void()>> DeliveryQueue::drop_view(const std::string& webview) {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(mutex_);
    const auto found = views_.find(webview);
    if (found == views_.end()) return held;
    for (auto& entry : found->second.queued) {
      if (entry.action) held.push_back(std::move(entry.action));
    }
    // A send already arranged still runs; it finds nothing and keeps the flag right.
    if (found->second.send_arranged) {
      found->second = View{};
      found->second.send_arranged = true;
    } else {
      // Erasing forgets in_flight too, so the ticket of a batch still in the engine no longer
      // matches in finished.
      views_.erase(found);
    }
  }
  room_.notify_all();
  return held;
}

void DeliveryQueue::close() {
  {
    std::lock_guard lock(mutex_);
    // From here push refuses every event and every has_room check passes.
    closed_ = true;
  }
  room_.notify_all();
}

std::size_t DeliveryQueue::held_bytes(const std::string& webview) const {
  std::lock_guard lock(mutex_);
  const auto found = views_.find(webview);
  return found == views_.end() ? 0 : found->second.held_bytes;
}

std::size_t DeliveryQueue::waiting_emitters() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace korvel::window_shell
