#pragma once
// Events on their way to each web view, sent in batches with at most one batch in the engine
// per view.
//
// One script evaluation per event made a listening page the bottleneck of everything that
// streams events (an update reports every 16 KiB chunk): the page channel stalled, and bridge
// answers queued behind the scripts. Here the events of a view wait in one queue, and whatever
// has gathered while the engine ran the previous batch goes out together in the next one.
//
// Memory: a view holds at most `max_queued_bytes` (4 MiB by default) of events, queued and in
// flight together, plus one event per emitting thread. An emitter on another thread that finds
// more than that waits in `wait_for_room` until the page catches up, its document goes, or the
// queue is closed; nothing is ever dropped or merged to stay within the bound. The main thread
// never waits here.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "window_shell/backend.h"

namespace korvel::window_shell {

class DeliveryQueue {
 public:
  struct Limits {
    std::size_t max_queued_bytes = std::size_t{4} << 20;
    // One batch stays a script the engine parses quickly; a longer queue goes in several.
    std::size_t max_batch_bytes = std::size_t{512} << 10;
  };

  // A batch handed to the engine; `ticket` names it when the engine reports it finished.
  struct Batch {
    std::vector<EventDelivery> events;
    std::uint64_t ticket = 0;
  };

  DeliveryQueue() : DeliveryQueue(Limits{}) {}
  explicit DeliveryQueue(Limits limits);

  // Any thread. Queues `delivery` for `webview`. True when the caller has to arrange a
  // `take_batch` on the main thread: nothing is in flight or already arranged for the view.
  // After `close`, nothing is queued any more.
  bool push(const std::string& webview, EventDelivery delivery);
  // Any thread but the main thread: blocks while the view holds more than the bound.
  void wait_for_room(const std::string& webview);

  // Main thread. The next batch for the view, marked in flight; nothing while one is in flight
  // or nothing is queued.
  std::optional<Batch> take_batch(const std::string& webview);
  // Main thread. The engine finished the batch `ticket`; true when more waits to be taken.
  // A ticket from before the view's document went is ignored.
  bool finished(const std::string& webview, std::uint64_t ticket);

  // Any thread. Holds `action` until every event queued for the view so far has been
  // dispatched, so that an answer to a page never overtakes the events sent before it. Gives
  // the action back when nothing is queued or in flight: the caller runs it at once.
  std::optional<std::function<void()>> hold_until_sent(const std::string& webview,
                                                       std::function<void()> action);
  // Main thread. The held actions whose events have all been dispatched, to run now; they are
  // due only while no batch is in flight.
  std::vector<std::function<void()>> take_due_actions(const std::string& webview);

  // The view's document went (a new one was committed, or the view is gone): its queued events
  // are dropped, a batch in flight is forgotten and blocked emitters wake. Gives back the held
  // actions, which the caller runs on the main thread: they still have to happen.
  std::vector<std::function<void()>> drop_view(const std::string& webview);
  // The application is ending: no emitter waits any more, now or later, and nothing more is
  // queued. Events already queued still go out while the loop runs.
  void close();

  // For tests and diagnostics.
  std::size_t held_bytes(const std::string& webview) const;
  std::size_t waiting_emitters() const;

  // What an event costs against the bound: its texts and ids, and a little for the framing.
  static std::size_t cost(const EventDelivery& delivery);

 private:
  // An event, or an action held behind the events before it.
  struct Entry {
    EventDelivery delivery;
    std::function<void()> action;
  };
  struct View {
    std::deque<Entry> queued;
    std::size_t held_bytes = 0;  // queued and in flight
    std::size_t in_flight_bytes = 0;
    std::optional<std::uint64_t> in_flight;
    bool send_arranged = false;
  };

  Limits limits_;
  mutable std::mutex mutex_;
  std::condition_variable room_;
  std::map<std::string, View, std::less<>> views_;
  std::uint64_t next_ticket_ = 1;
  std::size_t waiting_ = 0;
  bool closed_ = false;
};

}  // namespace korvel::window_shell
