// Small pictures of the full profile editor.
#include "config/profile_pictures.h"

// Holds pictures as XPM text, which the toolkit can read without a file. The first string gives
// width, height, number of colours and characters per pixel, then come the colours and one string
// per pixel row. These numbers must agree with what follows: "24 24 2 1" calls for two colour
// strings and 24 rows of 24 characters, and a reader trusts them to know where to stop.
const char* const back_arrow_xpm[] = {"24 24 2 1",
                                      ". c None",
                                      "g c #2E8B3E",
                                      "........................",
                                      "........................",
                                      "...........g............",
                                      "..........gg............",
                                      ".........ggg............",
                                      "........gggg............",
                                      ".......ggggg............",
                                      "......gggggg............",
                                      ".....ggggggg............",
                                      "....ggggggggggggggggg...",
                                      "...gggggggggggggggggg...",
                                      "..ggggggggggggggggggg...",
                                      "..ggggggggggggggggggg...",
                                      "...gggggggggggggggggg...",
                                      "....ggggggggggggggggg...",
                                      ".....ggggggg............",
                                      "......gggggg............",
                                      ".......ggggg............",
                                      "........gggg............",
                                      ".........ggg............",
                                      "..........gg............",
                                      "...........g............",
                                      "........................",
                                      "........................"};

// Here "16 14 7 1" calls for seven colours and 14 rows of 16 characters. The strings stand several
// to a source line, so the rows read from left to right, then down. The dot is transparent, which
// leaves the last two rows empty.
const char* const edit_pencil_xpm[] = {
    "16 14 7 1",        ". c None",         "k c #202020",      "b c #2F5FA8",
    "w c #FFFFFF",      "y c #E8B828",      "o c #A06010",      "r c #D04040",
    "kkkkkkkkkkkk...r", "kbbbbbbbbbbk..rr", "kbbbbbbbbbbk.yyr", "kkkkkkkkkkkkyyy.",
    "kwwwwwwwwwwyyo..", "kwwwwwwwwwyyo...", "kwwwwwwwwyyo....", "kwwwwwwwyyok....",
    "kwwwwwwyyowk....", "kwwwwwyyowwk....", "kwwwwkyowwwk....", "kkkkkkkkkkkk....",
    "................", "................"};
