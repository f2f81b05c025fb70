/*
 * Covers command line parsing: accepted options end up in the fields of the result, and rejected
 * ones give an error that names the option to blame. Both "--name value" and "--name=value" are
 * mixed in one call, and a table of bad command lines covers the failures.
 */
#include "platform/device/Options.h"

#include <gtest/gtest.h>

namespace chabaka {
namespace {

TEST(Options, ParsesEveryOptionInBothForms) {
    // --frames is accepted here because --screenshot is present as well; the error table shows it
    // refused on its own.
    auto o = parseOptions({"--data-dir", "/tmp/d", "--profile=p2", "--db", "sqlite:/x.sqlite",
                           "--scene", "Crypto", "--size=720x1280", "--screenshot", "out.png",
                           "--frames", "30", "--script=s.txt", "--list-nodes", "--offline"});
    ASSERT_TRUE(o) << o.error();
    EXPECT_EQ(o->dataDir, "/tmp/d");
    EXPECT_EQ(o->profile, "p2");
    EXPECT_EQ(o->db, "sqlite:/x.sqlite");
    EXPECT_EQ(o->scene, "Crypto");
    EXPECT_EQ(o->width, 720);
    EXPECT_EQ(o->height, 1280);
    EXPECT_EQ(o->screenshot, "out.png");
    EXPECT_EQ(o->frames, 30);
    EXPECT_EQ(o->script, "s.txt");
    EXPECT_TRUE(o->listNodes);
    EXPECT_TRUE(o->offline);
    EXPECT_FALSE(o->help);

    auto defaults = parseOptions(std::vector<std::string>{});
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->profile, "default");
    EXPECT_EQ(defaults->width, 540);
    EXPECT_EQ(defaults->height, 960);
    EXPECT_TRUE(parseOptions({"--help"})->help);
    EXPECT_TRUE(parseOptions({"--db", "https://couch.example:6984/chabaka"}));
    // The full chain of dependent options: --grid needs --level, and --level needs --screenshot.
    EXPECT_TRUE(parseOptions({"--screenshot", "a.png", "--level", "0", "--grid", "2"}));
}

TEST(Options, ErrorsNameTheOption) {
    struct Case {
        std::vector<std::string> args;
        // Text that must appear in the error. For a missing companion option it is the option that
        // was left out, not the one given: "--level 1" alone has to mention --screenshot.
        const char* mentions;
    };
    // The size cases cover a missing height, a zero, a negative number and a third part. For --db,
    // a known scheme with nothing after it is refused just like an unknown scheme.
    const Case cases[] = {
        {{"--size", "540"}, "--size"},
        {{"--size", "0x960"}, "--size"},
        {{"--size", "5x-9"}, "--size"},
        {{"--size=540x960x2"}, "--size"},
        {{"--frames", "-1"}, "--frames"},
        {{"--frames", "ten"}, "--frames"},
        {{"--data-dir"}, "--data-dir"},
        {{"--db="}, "--db"},
        {{"--db", "bogus:x"}, "--db"},
        {{"--db", "sqlite:"}, "--db"},
        {{"--db", "https://"}, "--db"},
        {{"--db", "ftp://host/x"}, "--db"},
        {{"--level", "1"}, "--screenshot"},
        {{"--frames", "3"}, "--screenshot"},
        {{"--screenshot", "a.png", "--grid", "2"}, "--level"},
        {{"--profile", "../x"}, "--profile"},
        {{"--offline=1"}, "--offline"},
        {{"--bogus"}, "--bogus"},
        {{"game.json"}, "game.json"},
    };
    for (const Case& c : cases) {
        auto o = parseOptions(c.args);
        // Reading args[0] for the message relies on each case having at least one argument.
        ASSERT_FALSE(o) << c.args[0];
        EXPECT_NE(o.error().find(c.mentions), std::string::npos) << o.error();
    }
}

} // namespace
} // namespace chabaka
