/*
 * Checks that a second TSingleInstance on the same key fails to acquire and raises
 * ActivateRequested once in the first holder, while an instance with another key acquires on its
 * own.
 */
#include "station/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

TEST(SingleInstance, SecondStartActivatesTheFirst) {
    // The UUID makes the key new for each run, so no other holder can disturb the result.
    const QString key = "/tmp/data-" + QUuid::createUuid().toString();
    TSingleInstance first(key);
    ASSERT_TRUE(first.Acquire());
    int activations = 0;
    QObject::connect(&first, &TSingleInstance::ActivateRequested, [&] { ++activations; });

    TSingleInstance second(key);
    EXPECT_FALSE(second.Acquire());
    QElapsedTimer waited;
    waited.start();
    while (activations == 0 && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(activations, 1);

    // Another data folder is another station.
    TSingleInstance other("/tmp/other-" + QUuid::createUuid().toString());
    EXPECT_TRUE(other.Acquire());
}

} // namespace
