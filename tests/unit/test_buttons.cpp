// The table of buttons as the page reads it (buttons.json, which the build writes from
// src/platform/buttons.h and puts into the page's script): every button, every key's name on the
// page and every pad button of the browsers' standard layout with the button the game's table
// gives it, and nothing else.
#include "platform/buttons.h"
#include "support.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

// The entries of one object of the JSON, "name": number, by name.
std::map<std::string, int> json_object(const std::string &text, const std::string &object) {
    const std::regex whole("\"" + object + "\": \\{([^}]*)\\}");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, whole)) << "no object " << object;
    const std::string body = m.size() > 1 ? m[1].str() : "";
    std::map<std::string, int> entries;
    const std::regex entry("\"([^\"]+)\": (-?[0-9]+)");
    for (std::sregex_iterator it(body.begin(), body.end(), entry), end; it != end; ++it)
        EXPECT_TRUE(entries.emplace((*it)[1], std::stoi((*it)[2])).second)
            << object << ": " << (*it)[1] << " twice";
    return entries;
}

TEST(Buttons, ThePagesTableIsTheGames) {
    const std::string text = read_file(QUARTONE_BUTTONS_JSON);
    // A button added to the header shows here as one missing from this list.
    const std::map<std::string, int> buttons = {
        {"BUTTON_START", BUTTON_START},
        {"BUTTON_A", BUTTON_A},
        {"BUTTON_B", BUTTON_B},
        {"BUTTON_X", BUTTON_X},
        {"BUTTON_Y", BUTTON_Y},
        {"BUTTON_VOLUME_UP", BUTTON_VOLUME_UP},
        {"BUTTON_VOLUME_DOWN", BUTTON_VOLUME_DOWN},
    };
    EXPECT_EQ(json_object(text, "buttons"), buttons);

    std::map<std::string, int> keys;
    for (const ButtonKey &k : BUTTON_KEYS) {
        const auto [at, added] = keys.emplace(k.page, k.button);
        EXPECT_EQ(at->second, k.button) << "the page's key " << k.page << " presses two buttons";
    }
    EXPECT_EQ(json_object(text, "keys"), keys);

    std::map<std::string, int> pad;
    for (const ButtonPad &p : BUTTON_PADS) {
        if (p.page >= 0) {
            EXPECT_TRUE(pad.emplace(std::to_string(p.page), p.button).second) << p.page << " twice";
        }
    }
    EXPECT_EQ(json_object(text, "pad"), pad);
}

} // namespace
