#include "platform/platform.h"
#include "platform/pointer.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

// The lamps' centres on the 320x240 screen: A (93, 105) left, B (227, 105) right, X (160, 172)
// bottom, Y (160, 38) top. A point hits a lamp within 45 pixels of its centre.
TEST(Pointer, PointsHitTheLampWithinReachOfItsCentre) {
    const Uint8 miss = 0xFF;
    struct Case {
        const char *what;
        int x, y;
        Uint8 button;
    };
    const Case cases[] = {
        {"centre of A", 93, 105, BUTTON_A},
        {"centre of B", 227, 105, BUTTON_B},
        {"centre of X", 160, 172, BUTTON_X},
        {"centre of Y", 160, 38, BUTTON_Y},
        // Straight out from a centre: 45 pixels is in, 46 out.
        {"A, 45 left", 48, 105, BUTTON_A},
        {"A, 46 left", 47, 105, miss},
        {"A, 45 up", 93, 60, BUTTON_A},
        {"A, 46 up", 93, 59, miss},
        {"B, 45 right", 272, 105, BUTTON_B},
        {"B, 46 right", 273, 105, miss},
        {"X, 45 down", 160, 217, BUTTON_X},
        {"X, 46 down", 160, 218, miss},
        {"Y, 45 left", 115, 38, BUTTON_Y},
        {"Y, 46 left", 114, 38, miss},
        // On the diagonal, by distance rather than by box: 31² + 32² = 1985 is within 45²,
        // 32² + 32² = 2048 is not.
        {"B, 31 right 32 down", 258, 137, BUTTON_B},
        {"B, 32 right 32 down", 259, 137, miss},
        {"X, 32 left 31 up", 128, 141, BUTTON_X},
        {"X, 32 left 32 up", 128, 140, miss},
        // Between lamps: the board's centre, and halfway between neighbours.
        {"board centre", 160, 105, miss},
        {"between A and Y", 126, 71, miss},
        {"between B and X", 194, 139, miss},
        // On the line between two neighbours the areas come within 5 pixels of each other.
        {"A's edge towards X", 124, 136, BUTTON_A},
        {"X's edge towards A", 129, 141, BUTTON_X},
        {"the gap between A and X", 126, 138, miss},
        {"top left corner", 0, 0, miss},
        {"bottom right", 319, 239, miss},
        // Off the screen nothing is hit, not even where Y's area would reach above the top.
        {"above Y, on the screen", 160, 0, BUTTON_Y},
        {"above Y, off the screen", 160, -1, miss},
        {"left of A, negative", -1, 105, miss},
        {"far negative", INT_MIN, INT_MIN, miss},
        {"right edge", 320, 105, miss},
        {"bottom edge", 160, 240, miss},
        {"far positive", INT_MAX, INT_MAX, miss},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform_button_at(c.x, c.y), c.button)
            << c.what << " (" << c.x << ", " << c.y << ")";
}

} // namespace
