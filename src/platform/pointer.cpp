// The lamps under a pointer, by the board's geometry.
#include "platform/pointer.h"

#include "board_layout.h"
#include "platform/platform.h"

namespace {

// The face button of each lamp, in the board's lamp order.
const Uint8 LAMP_BUTTONS[BOARD_LAMPS] = {BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y};

// The lamp order of board_layout.h is the order of the buttons above.
typedef char lamp_order_check[LAMP_A == 0 && LAMP_B == 1 && LAMP_X == 2 && LAMP_Y == 3 ? 1 : -1];

} // namespace

Uint8 platform_button_at(int x, int y) {
    if (x < 0 || y < 0 || x >= BOARD_WIDTH || y >= BOARD_HEIGHT)
        return POINTER_MISS; // the top lamp's area reaches past the screen's edge
    for (int i = 0; i < BOARD_LAMPS; ++i) {
        const int cx = BOARD_CENTRE_X + LAMP_OFFSET * LAMP_DIR_X[i];
        const int cy = BOARD_CENTRE_Y + LAMP_OFFSET * LAMP_DIR_Y[i];
        // The box around the area first, so that the squares below cannot overflow.
        if (x < cx - POINTER_REACH || x > cx + POINTER_REACH || y < cy - POINTER_REACH ||
            y > cy + POINTER_REACH)
            continue;
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= POINTER_REACH * POINTER_REACH)
            return LAMP_BUTTONS[i];
    }
    return POINTER_MISS;
}
