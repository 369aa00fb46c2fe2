#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "FarmWatch.h"

namespace farmd {
namespace {

// A read that started before a change must never leave the old stamp in the
// cache, whether the change came for its farm or for all of them.
TEST(FarmWatch, ReadsThatRacedAChangeAreNotCached) {
    const FarmKey old{"hash", 1};
    struct Case {
        const char* what;
        void (*between)(FarmWatch&);
        bool cached;
    };
    const Case cases[] = {
        {"nothing in between", [](FarmWatch&) {}, true},
        {"this farm changed", [](FarmWatch& w) { w.Changed(7); }, false},
        {"another farm changed", [](FarmWatch& w) { w.Changed(8); }, true},
        {"everything changed", [](FarmWatch& w) { w.ChangedAll(); }, false},
        {"changed twice around a reset",
         [](FarmWatch& w) {
             w.Changed(7);
             w.ChangedAll();
             w.Changed(7);
         },
         false},
    };
    for (const auto& c : cases) {
        FarmWatch w;
        w.Changed(7);  // the farm has a history before the read
        const auto generation = w.Generation(7);
        c.between(w);
        w.Fill(7, generation, old);
        EXPECT_EQ(w.Cached(7).has_value(), c.cached) << c.what;
    }
}

TEST(FarmWatch, AChangeWakesOnlyTheWaitersOfItsFarm) {
    boost::asio::io_context ioc;
    FarmWatch w;
    auto mine = std::make_shared<FarmWatch::Waiter>(ioc.get_executor());
    auto other = std::make_shared<FarmWatch::Waiter>(ioc.get_executor());
    {
        FarmWatch::Parking a(w, 1, mine);
        FarmWatch::Parking b(w, 2, other);
        EXPECT_EQ(w.ParkedCount(), 2u);
        w.Changed(1);
        ioc.run();
        EXPECT_EQ(mine->wakes, 1u);
        EXPECT_EQ(other->wakes, 0u);
        ioc.restart();
        w.ChangedAll();
        ioc.run();
        EXPECT_EQ(mine->wakes, 2u);
        EXPECT_EQ(other->wakes, 1u);
    }
    EXPECT_EQ(w.ParkedCount(), 0u);
    // A wake posted for a waiter that has gone away touches nothing.
    w.Changed(1);
    ioc.restart();
    ioc.run();
    EXPECT_EQ(mine->wakes, 2u);
}

}  // namespace
}  // namespace farmd
