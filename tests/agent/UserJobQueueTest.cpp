// SPDX-License-Identifier: MIT
#include "UserJobQueue.h"

#include "TestSupport.h"
#include "ZvError.h"

namespace {

std::vector<int> drain(TUserJobQueue &queue) {
    std::vector<int> order;
    while (const std::optional<int> id = queue.TakeNext()) {
        order.push_back(*id);
        queue.FinishUnasked();
    }
    return order;
}

} // namespace

// Jobs heard of by signal and by listing, in any order and more than once, are asked once
// each, oldest first, and never while another is asked.
TEST(UserJobQueue, OneAtATimeOldestFirstEachOnce) {
    TAskedJobs asked{QString()};
    TUserJobQueue queue(asked);
    EXPECT_TRUE(queue.Offer(12));
    EXPECT_TRUE(queue.Offer(7));
    EXPECT_FALSE(queue.Offer(12));
    EXPECT_EQ(queue.TakeNext(), 7);
    EXPECT_FALSE(queue.Offer(7)) << "the current job is offered again by a listing";
    EXPECT_TRUE(queue.Offer(9));
    EXPECT_EQ(queue.TakeNext(), std::nullopt) << "one job at a time";
    ASSERT_TRUE(queue.Admit({7, 1000}));
    queue.FinishAsked({7, 1000});
    EXPECT_FALSE(queue.Offer(7)) << "a job asked is not asked again";
    EXPECT_EQ(drain(queue), (std::vector<int>{9, 12}));
    EXPECT_FALSE(queue.Offer(9));
    EXPECT_FALSE(queue.HasWaiting());
}

// After a restart the file tells which jobs were asked; a job whose questions were under way
// when the agent ended was not finished and is asked again.
TEST(UserJobQueue, ARestartAsksOnlyWhatWasNotAsked) {
    zvtest::Sandbox sandbox;
    const QString file = sandbox.path("state/asked");
    {
        TAskedJobs asked(file);
        TUserJobQueue queue(asked);
        queue.Offer(3);
        queue.Offer(4);
        ASSERT_EQ(queue.TakeNext(), 3);
        ASSERT_TRUE(queue.Admit({3, 300}));
        queue.FinishAsked({3, 300});
        ASSERT_EQ(queue.TakeNext(), 4);
        ASSERT_TRUE(queue.Admit({4, 400}));
    }
    TAskedJobs asked(file);
    TUserJobQueue queue(asked);
    queue.Offer(3);
    queue.Offer(4);
    ASSERT_EQ(queue.TakeNext(), 3);
    EXPECT_FALSE(queue.Admit({3, 300})) << "asked before the restart";
    ASSERT_EQ(queue.TakeNext(), 4);
    EXPECT_TRUE(queue.Admit({4, 400})) << "under way when the agent ended";
    queue.FinishUnasked();
    // The same id handed out anew by a cupsd whose job list was wiped is another job.
    EXPECT_FALSE(asked.Contains({3, 301}));
}

TEST(AskedJobs, KeepsOnlyHeldJobsAndSkipsDamagedLines) {
    zvtest::Sandbox sandbox;
    const QString file = sandbox.writeFile("asked", "5 500\nrubbish\n6 x\n7 700 9\n8 800\n");
    TAskedJobs asked(file);
    EXPECT_TRUE(asked.Contains({5, 500}));
    EXPECT_TRUE(asked.Contains({8, 800}));
    EXPECT_FALSE(asked.Contains({7, 700}));
    asked.KeepOnly({{8, 800}, {9, 900}});
    EXPECT_EQ(sandbox.readFile("asked"), "8 800\n");
    EXPECT_FALSE(TAskedJobs(file).Contains({5, 500}));

    const QString blocked = sandbox.writeFile("file/not-a-folder", "x");
    TAskedJobs unwritable(blocked + QStringLiteral("/asked"));
    EXPECT_THROW(unwritable.Add({1, 1}), zv::ZvError);
    EXPECT_TRUE(unwritable.Contains({1, 1}));
}
