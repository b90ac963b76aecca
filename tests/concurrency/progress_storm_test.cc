#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "shell/update_command.h"
#include "support/test_app.h"

namespace korvel::window_shell {
namespace {

// Update tasks report progress from their worker threads while the main thread keeps delivering
// to the pages: every report reaches the listening page once, and each task's reports keep their
// order.
TEST(ProgressStorm, EventsFromManyWorkersReachThePageOnceAndInOrder) {
  auto built = testing::build_test_app();
  ASSERT_TRUE(built.app);
  ASSERT_TRUE(built.app->create_window(testing::window_config("main", "https://korvel.example/")));
  const std::string listen = R"({"event":")" + std::string(shell::kUpdateProgressEvent) +
                             R"(","handler":1,"document":"d1"})";
  ASSERT_EQ(built.fake->call("plugin:event|listen", listen)->kind, RecordedReply::Kind::Resolved);

  constexpr int kTasks = 6;
  constexpr int kReports = 200;
  std::vector<std::thread> tasks;
  for (int task = 0; task < kTasks; ++task) {
    tasks.emplace_back([&, task] {
      for (int received = 0; received < kReports; ++received) {
        (void)built.app->emit(shell::kUpdateProgressEvent,
                              Json{{"task", task}, {"received", received}});
      }
    });
  }
  // The main thread delivers while the tasks are still reporting.
  for (int round = 0; round < 50; ++round) built.fake->pump();
  for (auto& task : tasks) task.join();
  built.fake->pump();

  std::map<int, std::vector<int>> seen;
  for (const auto& [label, delivery] : built.fake->snapshot().events) {
    EXPECT_EQ(label, "main");
    EXPECT_EQ(delivery.handler_ids, (std::vector<std::uint64_t>{1}));
    const Json payload = Json::parse(delivery.payload_json);
    seen[payload["task"].get<int>()].push_back(payload["received"].get<int>());
  }
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(kTasks));
  for (const auto& [task, reports] : seen) {
    std::vector<int> expected(kReports);
    for (int i = 0; i < kReports; ++i) expected[i] = i;
    EXPECT_EQ(reports, expected) << "task " << task;
  }
}

}  // namespace
}  // namespace korvel::window_shell
