#include "platform/engine/Behaviour.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Wiring.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace chabaka {
namespace {

struct Gauge : Behaviour {
    Node* needle = nullptr; // required
    Node* label = nullptr;  // optional: the gauge reads without one
    void checkWiring() const override { requireWired(*this, "Gauge", "needle", needle); }
};

TEST(Wiring, AMissingRequiredFieldStopsWithTheComponentItsNodeAndTheField) {
    ASSERT_EQ(setenv("CHABAKA_CHECK_WIRING", "1", 1), 0);
    ASSERT_TRUE(wiringChecksOn());
    Engine e;
    Node& panel = e.root().addChild("Panel");
    Node& hidden = panel.addChild("Hidden");
    hidden.setActive(false); // inactive nodes are checked too
    auto& gauge = hidden.addComponent<Gauge>();
    EXPECT_DEATH(checkWiring(e.root()), "Gauge\\.needle of .*Panel/Hidden is not set");
    gauge.needle = &panel;
    checkWiring(e.root()); // the optional label may stay unset
}

TEST(Wiring, ChecksAreOffInTheNormalBuildUnlessTurnedOn) {
    ASSERT_EQ(setenv("CHABAKA_CHECK_WIRING", "0", 1), 0);
#ifdef NDEBUG
    EXPECT_FALSE(wiringChecksOn());
    Engine e;
    e.root().addChild("G").addComponent<Gauge>();
    checkWiring(e.root()); // nothing happens
#else
    EXPECT_TRUE(wiringChecksOn());
#endif
    ASSERT_EQ(setenv("CHABAKA_CHECK_WIRING", "1", 1), 0);
}

} // namespace
} // namespace chabaka
