// USB removal notices: every subscriber hears each notice, through the dispatcher when one is set,
// and an unsubscribed owner is never called after it has gone.

#include "platform/win32/devicechange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tvx::win32;

TEST(UsbRemovalNotices, ReachEverySubscriberUntilUnsubscribed) {
    int a = 0, b = 0;
    // Each subscription returns a token that unsubscribe takes back.
    const int first = subscribe_usb_removal([&] { ++a; });
    const int second = subscribe_usb_removal([&] { ++b; });
    // The first notice reaches both subscribers, the second reaches only b, and the third reaches
    // nobody.
    notify_usb_removal();
    unsubscribe_usb_removal(first);
    notify_usb_removal();
    unsubscribe_usb_removal(second);
    notify_usb_removal();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST(UsbRemovalNotices, DispatcherRunsTheDeliveryLater) {
    std::vector<std::function<void()>> queue;
    // The dispatcher only queues the delivery, so notify returns before any subscriber runs.
    set_notice_dispatcher([&](std::function<void()> task) { queue.push_back(std::move(task)); });
    int heard = 0, gone = 0;
    const int token = subscribe_usb_removal([&] { ++heard; });
    const int removed = subscribe_usb_removal([&] { ++gone; });
    notify_usb_removal();
    EXPECT_EQ(heard, 0);
    // The queued delivery must skip a subscriber that unsubscribed before it ran, which is why
    // gone stays 0.
    unsubscribe_usb_removal(removed); // before the queued delivery runs
    set_notice_dispatcher({});
    // One notice queues one task, not one task per subscriber.
    ASSERT_EQ(queue.size(), 1u);
    queue.front()();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(gone, 0);
    unsubscribe_usb_removal(token);
}

TEST(UsbRemovalNotices, UnsubscribeWaitsForACallbackRunningElsewhere) {
    std::atomic<bool> inside{false}, finished{false};
    const int token = subscribe_usb_removal([&] {
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        finished = true;
    });
    // The callback runs on another thread. The main thread waits until it is inside, then
    // unsubscribes.
    std::thread raiser([] { notify_usb_removal(); });
    while (!inside)
        std::this_thread::yield();
    // Unsubscribe blocks until the running callback returns, so finished is already true.
    unsubscribe_usb_removal(token);
    EXPECT_TRUE(finished);
    raiser.join();
}

TEST(UsbRemovalNotices, CallbackMayUnsubscribeItself) {
    int calls = 0;
    int token = 0;
    // The token is captured by reference, so it is set before any notice runs.
    token = subscribe_usb_removal([&] {
        ++calls;
        unsubscribe_usb_removal(token);
    });
    notify_usb_removal();
    notify_usb_removal();
    EXPECT_EQ(calls, 1);
}

TEST(UsbRemovalNotices, ThrowingSubscriberNeitherSilencesTheOthersNorBlocksItsUnsubscribe) {
    int heard = 0;
    const int thrower = subscribe_usb_removal([] { throw std::runtime_error("subscriber failed"); });
    const int listener = subscribe_usb_removal([&] { ++heard; });
    // The exception reaches notify's caller only after the other subscriber has been called.
    EXPECT_THROW(notify_usb_removal(), std::runtime_error);
    EXPECT_EQ(heard, 1);
    // Unsubscribing from another thread must return, which shows the thrower is no longer counted
    // as running.
    std::thread other(
        [&] { unsubscribe_usb_removal(thrower); }); // would wait for ever if still marked running
    other.join();
    unsubscribe_usb_removal(listener);
}
