/*
 * Checks a per-view event delivery queue on its own, then through a test app whose fake engine
 * holds each batch until the test completes it. In the queue cases, push reports when a send must
 * be arranged, take_batch hands out at most one batch in flight per view, and finished with that
 * batch's ticket lets the next batch out. drop_view throws away a view's queue and its batch in
 * flight, and emitters blocked in wait_for_room wake when room frees or on close. The app cases
 * use commit_page to replace a view's document, emit from worker threads, and check ordering,
 * dropped events and answer ordering. They also check that only workers, never the main thread,
 * wait for a slow page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_app.h"
#include "window_shell/events/delivery_queue.h"

namespace korvel::window_shell {
namespace {

using Kind = RecordedReply::Kind;

// Waits for a state another thread brings about; the test's own time-out bounds it.
void wait_until(const std::function<bool()>& reached) {
  while (!reached()) std::this_thread::yield();
}

// The payload is the decimal n followed by `padding` spaces, so its size can be raised while
// std::stoi still reads back n. For example, numbered(7, 1000) carries "7" plus 1000 spaces, 1001
// bytes.
EventDelivery numbered(int n, std::size_t padding = 0) {
  return {"tick", std::to_string(n) + std::string(padding, ' '), {1}, "d1"};
}

// std::stoi stops at the first non-digit, so the padding spaces that numbered adds are ignored.
std::vector<int> numbers_of(const std::vector<EventDelivery>& events) {
  std::vector<int> numbers;
  for (const auto& delivery : events) numbers.push_back(std::stoi(delivery.payload_json));
  return numbers;
}

TEST(DeliveryQueue, BatchesKeepOrderAndSendEveryEventOnceWithOneInFlight) {
  // A 1 MiB queue bound never blocks here, while the 200-byte batch cap forces the 40 small events
  // into several batches, which the later EXPECT_GT checks.
  DeliveryQueue queue({/*max_queued_bytes=*/1 << 20, /*max_batch_bytes=*/200});
  // push returns true only when the view goes from idle to needing a send; a view that already has
  // one pending answers false.
  EXPECT_TRUE(queue.push("main", numbered(0))) << "the first event arranges a send";
  EXPECT_FALSE(queue.push("main", numbered(1))) << "one arranged send is enough";
  std::vector<int> sent;
  auto batch = queue.take_batch("main");
  ASSERT_TRUE(batch);
  // Events 2 to 39 arrive while the first batch is out, so none of them arranges another send.
  for (int n = 2; n < 40; ++n) EXPECT_FALSE(queue.push("main", numbered(n)));
  EXPECT_FALSE(queue.take_batch("main")) << "a second batch while one is in flight";
  int batches = 0;
  // finished returns true while more events wait, and the loop then takes the next batch. It
  // returns false once the view is idle, which ends the loop. Appending each batch in turn and
  // comparing to 0..39 proves every event went once and in order.
  while (batch) {
    ++batches;
    const auto numbers = numbers_of(batch->events);
    sent.insert(sent.end(), numbers.begin(), numbers.end());
    if (!queue.finished("main", batch->ticket)) break;
    batch = queue.take_batch("main");
  }
  std::vector<int> expected(40);
  for (int n = 0; n < 40; ++n) expected[n] = n;
  EXPECT_EQ(sent, expected);
  EXPECT_GT(batches, 2) << "a long queue goes in several bounded batches";
  // Once the last batch has finished, the view holds no bytes.
  EXPECT_EQ(queue.held_bytes("main"), 0u);
  // With the view idle again, the next push has to arrange a send.
  EXPECT_TRUE(queue.push("main", numbered(40))) << "an idle view arranges a send again";
}

TEST(DeliveryQueue, AnEventLargerThanABatchStillGoesOut) {
  // The 1001-byte event alone exceeds the 64-byte batch cap; the test expects it to be sent as a
  // batch of one rather than to stay queued.
  DeliveryQueue queue({1 << 20, 64});
  queue.push("main", numbered(7, 1000));
  const auto batch = queue.take_batch("main");
  ASSERT_TRUE(batch);
  EXPECT_EQ(numbers_of(batch->events), std::vector<int>{7});
}

TEST(DeliveryQueue, AGoneDocumentTakesItsQueueAndItsBatchInFlight) {
  DeliveryQueue queue({1 << 20, 64});
  queue.push("main", numbered(0));
  const auto stale = queue.take_batch("main");
  ASSERT_TRUE(stale);
  queue.push("main", numbered(1));
  queue.push("other", numbered(2));
  // This discards event 1, still queued, and the batch already taken for event 0, while "other"
  // keeps its event 2.
  queue.drop_view("main");
  EXPECT_EQ(queue.held_bytes("main"), 0u);
  EXPECT_NE(queue.held_bytes("other"), 0u) << "other views keep theirs";
  // The dropped batch no longer counts as in flight, so the new document's first push arranges a
  // send at once.
  EXPECT_TRUE(queue.push("main", numbered(3))) << "the new document does not wait for the old";
  const auto fresh = queue.take_batch("main");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(numbers_of(fresh->events), std::vector<int>{3});
  // The stale ticket matches nothing, so it reports no more work and does not free the slot held
  // by the fresh batch, as the next check confirms.
  EXPECT_FALSE(queue.finished("main", stale->ticket)) << "the old batch's end changes nothing";
  EXPECT_FALSE(queue.take_batch("main")) << "the new batch is still in flight";
}

// A worker that queues more than the bound waits, and each of these lets it go on.
TEST(DeliveryQueue, ABlockedEmitterWakesOnCompletionOnDocumentGoneAndOnClose) {
  // Each case names a release and performs it on the queue; only the completion case uses the
  // ticket.
  const struct {
    const char* release;
    std::function<void(DeliveryQueue&, std::uint64_t ticket)> act;
  } cases[] = {
      {"completion", [](DeliveryQueue& q, std::uint64_t t) { q.finished("main", t); }},
      {"document gone", [](DeliveryQueue& q, std::uint64_t) { q.drop_view("main"); }},
      {"close", [](DeliveryQueue& q, std::uint64_t) { q.close(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    // Each payload is 1001 bytes, so one fills most of a 1500-byte batch, and three payloads alone
    // total 3003 bytes, over the 3000-byte queue bound.
    DeliveryQueue queue({/*max_queued_bytes=*/3000, /*max_batch_bytes=*/1500});
    queue.push("main", numbered(0, 1000));
    queue.push("main", numbered(1, 1000));
    const auto batch = queue.take_batch("main");
    ASSERT_TRUE(batch);
    std::atomic<bool> returned{false};
    // push and waiting are separate steps: the worker queues event 2 and then blocks in
    // wait_for_room until a release comes.
    std::thread emitter([&] {
      queue.push("main", numbered(2, 1000));
      queue.wait_for_room("main");
      returned = true;
    });
    // Spinning until the emitter is counted as waiting makes the release act on a thread that is
    // really blocked, not on one still racing to wait.
    wait_until([&] { return queue.waiting_emitters() == 1; });
    EXPECT_FALSE(returned);
    c.act(queue, batch->ticket);
    emitter.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(queue.waiting_emitters(), 0u);
  }
}

TEST(DeliveryQueue, AfterCloseNoEmitterWaits) {
  DeliveryQueue queue({100, 100});
  queue.close();
  // After close, push refuses the event, arranges nothing and stores nothing, even though this one
  // is far over the 100-byte bound.
  EXPECT_FALSE(queue.push("main", numbered(0, 1000)));
  queue.wait_for_room("main");  // returns at once
  EXPECT_EQ(queue.held_bytes("main"), 0u);
}

// ---- through the application, with the engine holding each batch until the test ends it ----

struct Fixture {
  // build_test_app gives the app together with its fake backend. The window is created before
  // batches are held, so its setup is not held up.
  testing::TestApp built = testing::build_test_app();
  Fixture() {
    (void)built.app->create_window(testing::window_config("main", "https://korvel.example/"));
    // From here on, the fake engine keeps each batch until complete_batch, so the tests control
    // when a page catches up.
    fake().hold_batches = true;
  }
  FakeBackend& fake() { return *built.fake; }
  App& app() { return *built.app; }
  std::shared_ptr<RecordedReply> listen(const std::string& document, int handler,
                                        const std::string& event = "tick") {
    // Registers handler `handler` for `event` on behalf of `document` through the same command a
    // page would send, and returns the recorded reply.
    return fake().call("plugin:event|listen",
                       Json{{"event", event}, {"handler", handler}, {"document", document}}.dump());
  }
  // Completes batches and runs the main thread's tasks until `done` holds, checking that the
  // engine never holds two batches of one view at once.
  void drive_until(const std::function<bool()>& done) {
    // The loop leaves only when `done` holds and no batch is held, so a caller passing a constant
    // true simply drains everything. pump runs main-thread tasks that may send the next batch, and
    // completing a batch lets the following one out.
    while (!done() || fake().held_batches() > 0) {
      fake().pump();
      EXPECT_LE(fake().held_batches(), 1u);
      fake().complete_batch();
    }
    // A last pump runs the tasks queued by the final completion, such as held answers.
    fake().pump();
  }
};

TEST(EventDocuments, ListenersOfAGoneDocumentNeverReceive) {
  Fixture f;
  ASSERT_EQ(f.listen("old", 1)->kind, Kind::Resolved);
  // Committing a page replaces the document of view "main", so "old" is gone before "new" listens.
  f.fake().commit_page("main");
  ASSERT_EQ(f.listen("new", 2)->kind, Kind::Resolved);
  (void)f.app().emit("tick", 1);
  // The condition is already true, so this only drains the held batches.
  f.drive_until([] { return true; });
  const auto events = f.fake().snapshot().events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].second.document, "new");
  EXPECT_EQ(events[0].second.handler_ids, std::vector<std::uint64_t>{2});
}

TEST(EventDocuments, ALateListenFromAGoneDocumentIsRefused) {
  Fixture f;
  ASSERT_EQ(f.listen("old", 1)->kind, Kind::Resolved);
  f.fake().commit_page("main");
  const auto late = f.listen("old", 3);
  // A listen naming a document the view no longer shows is rejected with this exact message, and
  // the later emit finds no listener.
  EXPECT_EQ(late->kind, Kind::Rejected);
  EXPECT_EQ(late->json_text, R"("the listening document is gone")");
  (void)f.app().emit("tick", 1);
  EXPECT_TRUE(f.fake().snapshot().events.empty());
}

TEST(EventDocuments, TwoDocumentsOfOneViewEachGetTheirOwnDelivery) {
  Fixture f;
  // Without holding, each delivery is recorded at once and no driving is needed.
  f.fake().hold_batches = false;
  f.listen("a", 1);
  f.listen("b", 2);
  // Handler 3 listens to "other", so a "tick" must not reach it: "a" expects only 1 and "b" only
  // 2.
  f.listen("b", 3, "other");
  (void)f.app().emit("tick", 1);
  const auto events = f.fake().snapshot().events;
  ASSERT_EQ(events.size(), 2u);
  for (const auto& [label, delivery] : events) {
    EXPECT_EQ(delivery.handler_ids, std::vector<std::uint64_t>{delivery.document == "a" ? 1u : 2u});
  }
}

TEST(EventDocuments, EventsQueuedForAGoneDocumentAreDropped) {
  Fixture f;
  f.listen("old", 1);
  for (int n = 0; n < 3; ++n) (void)f.app().emit("tick", n);
  // Event 0 went straight out and is held by the engine, while events 1 and 2 wait behind it in
  // the queue.
  ASSERT_EQ(f.fake().held_batches(), 1u) << "the first event went out at once";
  // The new page drops events 1 and 2, still queued for "old"; the batch already in the engine
  // stays there.
  f.fake().commit_page("main");
  f.listen("new", 1);
  (void)f.app().emit("tick", 3);
  // Both the stale batch and the new document's batch are held at once, so the one-in-flight rule
  // is kept per document.
  EXPECT_EQ(f.fake().held_batches(), 2u) << "the new document does not wait for the old batch";
  while (f.fake().complete_batch()) f.fake().pump();
  const auto batches = f.fake().snapshot().batches;
  ASSERT_EQ(batches.size(), 2u);
  // Only event 0, already in flight, and event 3 for "new" were ever sent; 1 and 2 never were.
  EXPECT_EQ(numbers_of(batches[0].second), std::vector<int>{0});
  EXPECT_EQ(numbers_of(batches[1].second), std::vector<int>{3});
  EXPECT_EQ(batches[1].second[0].document, "new");
}

TEST(EventDocuments, AStreamFromAWorkerArrivesOnceAndInOrderAcrossBatches) {
  Fixture f;
  f.listen("d1", 1);
  constexpr int kEvents = 3000;
  std::atomic<bool> emitted{false};
  std::thread worker([&] {
    for (int n = 0; n < kEvents; ++n) (void)f.app().emit("tick", n);
    emitted = true;
  });
  // The worker may block on a full queue, so batches must be completed while it emits, or it would
  // never finish.
  f.drive_until([&] { return emitted.load(); });
  worker.join();
  // After the worker ends, events it queued last may still wait, so the queue is drained once
  // more.
  f.drive_until([] { return true; });
  const auto record = f.fake().snapshot();
  std::vector<int> seen;
  for (const auto& [label, delivery] : record.events)
    seen.push_back(std::stoi(delivery.payload_json));
  std::vector<int> expected(kEvents);
  for (int n = 0; n < kEvents; ++n) expected[n] = n;
  EXPECT_EQ(seen, expected);
  // Fewer batches than events shows that several events shared a batch.
  EXPECT_LT(record.batches.size(), static_cast<std::size_t>(kEvents)) << "events were batched";
}

TEST(EventDocuments, ADocumentGoingMidStreamReceivesNothingMoreAndItsSuccessorAllOfItsOwn) {
  Fixture f;
  f.listen("old", 1);
  // Phase 1 means the first 500 events were emitted, phase 2 that the document changed and "new"
  // listens, and phase 3 that the last 500 were emitted.
  std::atomic<int> phase{0};
  std::thread worker([&] {
    for (int n = 0; n < 500; ++n) (void)f.app().emit("tick", n);
    phase = 1;
    wait_until([&] { return phase == 2; });
    for (int n = 500; n < 1000; ++n) (void)f.app().emit("tick", n);
    phase = 3;
  });
  // drive_until also returns only once no batch is held, so the page change happens with nothing
  // in the engine.
  f.drive_until([&] { return phase >= 1; });
  f.fake().commit_page("main");
  f.listen("new", 1);
  phase = 2;
  f.drive_until([&] { return phase == 3; });
  worker.join();
  f.drive_until([] { return true; });
  std::vector<int> old_seen;
  std::vector<int> new_seen;
  for (const auto& [label, delivery] : f.fake().snapshot().events) {
    (delivery.document == "old" ? old_seen : new_seen).push_back(std::stoi(delivery.payload_json));
  }
  std::vector<int> expected_new;
  for (int n = 500; n < 1000; ++n) expected_new.push_back(n);
  // The new document gets every event from 500 to 999 in order. The old one may have lost some
  // queued events, but it never gets one from the second half.
  EXPECT_EQ(new_seen, expected_new);
  for (int n : old_seen) EXPECT_LT(n, 500);
}

// A command that runs as a task answers from its worker: the page sees the events the task
// sent before the answer first. (Answers on the main thread go at once.)
TEST(EventDocuments, ATasksAnswerComesAfterTheEventsItSentBeforeIt) {
  std::optional<CallResponder> task;
  // The handler keeps the call's responder and returns true; the command is then answered later
  // from a worker through that responder.
  auto built = testing::build_test_app([&](Builder& builder) {
    builder.invoke_handler([&](Invocation& call) {
      task = call.responder;
      return true;
    });
  });
  FakeBackend& fake = *built.fake;
  (void)built.app->create_window(testing::window_config("main", "https://korvel.example/"));
  fake.hold_batches = true;
  fake.call("plugin:event|listen", R"({"event":"tick","handler":1,"document":"d1"})");
  (void)built.app->emit("tick", 0);
  const auto reply = fake.call("install_desktop_update", "{}");
  ASSERT_TRUE(task);
  // Because event 1 is emitted before the answer, the answer must wait until event 1 has been
  // handed to the engine.
  std::thread([&] {
    (void)built.app->emit("tick", 1);
    task->resolve("ok");
  }).join();
  fake.pump();
  EXPECT_EQ(reply->kind, Kind::Pending) << "event 1 is still queued";
  // Completing event 0's batch lets the batch with event 1 out, which the next check confirms.
  ASSERT_TRUE(fake.complete_batch());
  EXPECT_EQ(numbers_of(fake.snapshot().batches.back().second), std::vector<int>{1});
  EXPECT_EQ(reply->kind, Kind::Pending) << "event 1 is in the engine";
  // Finishing event 1's batch releases the answer queued behind it.
  ASSERT_TRUE(fake.complete_batch());
  EXPECT_EQ(reply->kind, Kind::Resolved);
  EXPECT_EQ(reply->json_text, R"("ok")");

  // A document that goes still gets the answers held for it, once.
  const auto held = fake.call("install_desktop_update", "{}");
  std::thread([&] {
    (void)built.app->emit("tick", 2);
    task->resolve("ok");
  }).join();
  fake.pump();
  EXPECT_EQ(held->kind, Kind::Pending);
  // The page change delivers the held answer at once, on the main thread and exactly once, though
  // event 2 never goes out.
  fake.commit_page("main");
  EXPECT_EQ(held->kind, Kind::Resolved);
  EXPECT_EQ(held->answers, 1);
  EXPECT_TRUE(held->answered_on_main_thread);
}

TEST(EventDocuments, TheMainThreadNeverWaitsForASlowPage) {
  Fixture f;
  f.listen("d1", 1);
  const std::string megabyte(1 << 20, 'x');
  // No batch is completed and emit is called on the main thread eight times, one MiB each. Every
  // call returns even as the queue grows past its bound.
  for (int n = 0; n < 8; ++n) (void)f.app().emit("tick", megabyte);
  // The held bytes exceed the default bound, showing the main thread queued past it without
  // blocking.
  EXPECT_GT(f.app().deliveries().held_bytes("main"), DeliveryQueue::Limits{}.max_queued_bytes);
}

// A worker emitting to a page that does not keep up blocks, and each of these lets it go on.
TEST(EventDocuments, ABlockedEmitterWakesWhenThePageCatchesUpLeavesOrTheAppExits) {
  // Each case lets a blocked worker go on in a different way: by draining the page, by replacing
  // its document, or by exiting the app.
  const struct {
    const char* release;
    std::function<void(Fixture&, const std::atomic<bool>& finished)> act;
  } cases[] = {
      {"page catches up",
       [](Fixture& f, const std::atomic<bool>& finished) {
         f.drive_until([&] { return finished.load(); });
       }},
      {"page leaves", [](Fixture& f, const std::atomic<bool>&) { f.fake().commit_page("main"); }},
      {"app exits", [](Fixture& f, const std::atomic<bool>&) { f.app().exit(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    Fixture f;
    f.listen("d1", 1);
    const std::string megabyte(1 << 20, 'x');
    std::atomic<bool> finished{false};
    std::thread worker([&] {
      // Twelve MiB from a worker exceeds the default bound with no batch completed, so the worker
      // blocks part way.
      for (int n = 0; n < 12; ++n) (void)f.app().emit("tick", megabyte);
      finished = true;
    });
    wait_until([&] { return f.app().deliveries().waiting_emitters() == 1; });
    EXPECT_FALSE(finished);
    // The bound may be overshot by no more than two one-megabyte events.
    EXPECT_LE(f.app().deliveries().held_bytes("main"),
              DeliveryQueue::Limits{}.max_queued_bytes + (2u << 20));
    c.act(f, finished);
    // Later events may block again only while the page is still there and behind.
    while (!finished) {
      f.fake().pump();
      f.fake().complete_batch();
    }
    worker.join();
  }
}

}  // namespace
}  // namespace korvel::window_shell
