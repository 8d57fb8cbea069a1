/*
 * Checks the character sets and the one-line field editor against a headless screen and a scripted
 * keyboard. A test queues its keys, calls the editor with text and pos by reference, then compares
 * the returned key class, the text, the position, the cells and the cursor. A script with an
 * ending key runs the edit to its finish, where the field is drawn normal. A script that runs dry
 * throws KeyScriptExhausted out of the edit and leaves the screen as it stood in mid-edit. Keys
 * have to be queued before the call, since nothing adds them while it runs.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ui/field.h"
#include "ui_fixture.h"

namespace hx {
namespace {

// The hex set refuses lower case 'a' to 'f' itself. Typing "b" into a hex field still works
// because the key reader hands letters on in upper case.
TEST(CharAllowed, BuiltInSets) {
    CharSet hex, name;
    charset_hex(hex);
    charset_filename(name);
    const std::string hex_yes = "0123456789ABCDEF";
    const std::string name_yes = "AZaz09.*?:\\_";
    const std::string hex_no = "Gg a/:.\x9C";
    const std::string name_no = " -/+,;\"<>|\x9C~";
    for (char c : hex_yes) EXPECT_EQ(char_allowed(static_cast<uint8_t>(c), hex), 1) << c;
    // 0x9C is negative where char is signed; the cast passes it on as 156.
    for (char c : hex_no) EXPECT_EQ(char_allowed(static_cast<uint8_t>(c), hex), 0) << c;
    for (char c : name_yes) EXPECT_EQ(char_allowed(static_cast<uint8_t>(c), name), 1) << c;
    for (char c : name_no) EXPECT_EQ(char_allowed(static_cast<uint8_t>(c), name), 0) << c;
}

// The first element of a set is its mode, and the characters or classes it names follow up to a 0.
// A set that names nothing accepts nothing: {1} and {} both refuse 'A', although mode 0 otherwise
// accepts whatever it does not name.
TEST(CharAllowed, ModesWildcardsAndTerminator) {
    struct {
        CharSet set;
        uint8_t ch;
        int16_t allowed;
    } cases[] = {
        {{0, CS_DIGIT, 0}, '5', 0},       // mode 0 refuses what it names
        {{0, CS_DIGIT, 0}, 'X', 1},       // and accepts the rest
        {{1, CS_ANY, 0}, 0xFF, 1},
        {{0, CS_ANY, 0}, 'A', 0},
        {{1, 0x9C, 0}, 0x9C, 1},
        {{1, 0, 'A'}, 'A', 0},            // nothing after the terminator counts
        {{1, 'A'}, 'A', 1},               // a list without its terminator ends with itself
        {{1, 'A'}, 'B', 0},
        {{1}, 'A', 0},
        {{}, 'A', 0},
        {{2, 'A', 0}, 'A', 0},            // no mode but 0 and 1 accepts anything
    };
    // int() makes a failure print the character's code, as 0xFF and 0x9C are not printable ASCII.
    for (const auto& c : cases) EXPECT_EQ(char_allowed(c.ch, c.set), c.allowed) << int(c.ch);
}

// Row 10 is clear of the prompt and message lines at the top right, so a field and a message never
// overwrite each other here.
constexpr int16_t ROW = 10, COL = 20;

// Adds the two built-in character sets and the scheme's attributes to the screen fixture. The
// attributes are asked for at each check, so the tests hold no colour numbers for the field
// itself.
class FieldTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        charset_filename(name_set);
        charset_hex(hex_set);
    }
    // Normal and inverse attributes of the colour scheme in force.
    uint8_t normal() const { return style_attr(STYLE_NORMAL); }
    uint8_t inverse() const { return style_attr(STYLE_INVERSE); }

    // Run an edit until the script runs dry, so the screen can be looked at
    // while the edit is still open.
    void edit_open(std::string& text, int16_t& pos, int16_t max_len, const CharSet& set) {
        // The exception leaves field_edit before its closing steps, so the field is still inverse
        // and the cursor still as the edit had it. A later call is a new edit on the same screen,
        // not a continuation of this one.
        EXPECT_THROW(field_edit(ROW, COL, pos, max_len, text, set), KeyScriptExhausted);
    }

    CharSet name_set, hex_set;
};

// With pos 2 the cursor belongs on column 20 + 2 = 22. The fifth cell, just past "ABCD", must keep
// the blank attribute, which shows that the inverse drawing stops at the end of the text.
TEST_F(FieldTest, StartDrawsTheFieldInverseWithTheCursorOnItsCell) {
    std::string text = "ABCD";
    int16_t pos = 2;
    edit_open(text, pos, 0, name_set);
    EXPECT_EQ(at(ROW, COL, 5), "ABCD ");
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 3, inverse()));
    EXPECT_EQ(attr(ROW, COL + 4), 0x07);
    EXPECT_EQ(cursor(), std::make_pair(int(ROW), COL + 2));
    EXPECT_TRUE(video.cursor_visible());
    EXPECT_TRUE(cursor_wanted);
}

// The fixed-length form takes no max_len. Enter changes neither text nor pos, so the caller can
// reopen the field on the same cell.
TEST_F(FieldTest, EndDrawsTheFieldNormalAndHidesTheCursor) {
    std::string text = "ABCD";
    int16_t pos = 1;
    keys.enter();
    EXPECT_EQ(field_edit_fixed(ROW, COL, pos, text, name_set), KC_ENTER);
    EXPECT_EQ(at(ROW, COL, 4), "ABCD");
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 3, normal()));
    EXPECT_FALSE(video.cursor_visible());
    EXPECT_FALSE(cursor_wanted);
    EXPECT_EQ(pos, 1);
}

// One edit operation: the field before, the keys, the field after (text and
// pos), and what the screen row holds from the field's first column on once
// the edit has ended with Enter, with the attribute of each of those cells:
// 'n' normal (the field and cells it freed), '.' the blank attribute.
struct EditCase {
    const char* name;
    const char* text;
    // max_len 0 makes the field fixed: it keeps the length of its text. Another value lets the
    // field grow up to that many cells and shrink again.
    int16_t pos, max_len;
    // Queues only the keys under test; the loop adds the Enter that ends the edit.
    std::function<void(ScriptedKeyboard&)> keys;
    const char* want_text;
    int16_t want_pos;
    // Reaches one cell past the longest state of the field, so that a write beyond its end would
    // show. "ABCD" shrunk to "ACD" is listed as "ACD  ": three cells of text, one freed, one never
    // touched.
    const char* want_screen;
    const char* want_attrs;
};

// Runs each operation on fixed and variable fields where the two differ. Backspace at pos 2 of
// "ABCD" removes the B in both, but the fixed field closes up to "ACD " and keeps four cells,
// while the variable one becomes "ACD" with three.
TEST_F(FieldTest, EditingOperations) {
    using K = ScriptedKeyboard;
    // Letters are typed in lower case and expected in upper case, as the key reader converts them.
    // Growth happens only when the last cell is typed on: "AB" at pos 1 with "x" becomes "AX "
    // with pos 2, ready for the next character. At the limit, here 3, "xy" on the last cell of
    // "ABC" gives "ABX" and then "ABY".
    const EditCase cases[] = {
        {"type overwrites and moves on", "ABCD", 0, 0, [](K& k) { k.type("xy"); },
         "XYCD", 2, "XYCD ", "nnnn."},
        {"type at the end of a fixed field stays on the last cell", "AB", 1, 0,
         [](K& k) { k.type("xyz"); }, "AZ", 1, "AZ ", "nn."},
        {"type at the end of a variable field grows it by a blank", "AB", 1, 59,
         [](K& k) { k.type("x"); }, "AX ", 2, "AX  ", "nnn."},
        {"type at the end of a full variable field overwrites", "ABC", 2, 3,
         [](K& k) { k.type("xy"); }, "ABY", 2, "ABY ", "nnn."},
        {"punctuation is typed when the set allows it", "AB", 0, 0,
         [](K& k) { k.type("._"); }, "._", 1, "._ ", "nn."},
        {"backspace at 0 does nothing, fixed", "ABC", 0, 0, [](K& k) { k.key(0x08); },
         "ABC", 0, "ABC ", "nnn."},
        {"backspace at 0 does nothing, variable", "ABC", 0, 59, [](K& k) { k.key(0x08); },
         "ABC", 0, "ABC ", "nnn."},
        {"backspace closes up a fixed field with a blank", "ABCD", 2, 0,
         [](K& k) { k.key(0x08); }, "ACD ", 1, "ACD  ", "nnnn."},
        {"backspace shrinks a variable field", "ABCD", 2, 59, [](K& k) { k.key(0x08); },
         "ACD", 1, "ACD  ", "nnnn."},
        {"backspace on the last cell of a variable field", "ABCD", 3, 59,
         [](K& k) { k.key(0x08); }, "ABD", 2, "ABD  ", "nnnn."},
        {"delete closes up a fixed field", "ABCD", 1, 0, [](K& k) { k.ext(scan::DELETE); },
         "ACD ", 1, "ACD  ", "nnnn."},
        {"delete shrinks a variable field", "ABCD", 1, 59, [](K& k) { k.ext(scan::DELETE); },
         "ACD", 1, "ACD  ", "nnnn."},
        {"delete on the last cell blanks it, fixed", "ABCD", 3, 0,
         [](K& k) { k.ext(scan::DELETE); }, "ABC ", 3, "ABC  ", "nnnn."},
        {"delete on the last cell blanks it, variable", "ABCD", 3, 59,
         [](K& k) { k.ext(scan::DELETE); }, "ABC ", 3, "ABC  ", "nnnn."},
        {"insert grows a variable field with room", "ABCD", 1, 59,
         [](K& k) { k.ext(scan::INSERT); }, "A BCD", 1, "A BCD ", "nnnnn."},
        {"insert in a full variable field loses the last character", "ABCD", 1, 4,
         [](K& k) { k.ext(scan::INSERT); }, "A BC", 1, "A BC ", "nnnn."},
        {"insert in a fixed field loses the last character", "ABCD", 0, 0,
         [](K& k) { k.ext(scan::INSERT); }, " ABC", 0, " ABC ", "nnnn."},
        {"insert on the last cell only blanks it", "ABCD", 3, 59,
         [](K& k) { k.ext(scan::INSERT); }, "ABC ", 3, "ABC  ", "nnnn."},
        {"F4 blanks every cell of a fixed field", "ABCD", 2, 0, [](K& k) { k.fkey(4); },
         "    ", 0, "     ", "nnnn."},
        {"F4 leaves a variable field one blank", "ABCD", 2, 59, [](K& k) { k.fkey(4); },
         " ", 0, "     ", "nnnn."},
        {"F4 then typing starts at the first cell", "ABCD", 3, 59,
         [](K& k) { k.fkey(4).type("z"); }, "Z ", 1, "Z    ", "nnnn."},
        {"arrows stop at the ends", "ABC", 0, 0,
         [](K& k) { k.ext(scan::LEFT).ext(scan::RIGHT).ext(scan::RIGHT).ext(scan::RIGHT); },
         "ABC", 2, "ABC ", "nnn."},
        {"arrows and overwrite", "ABC", 2, 0,
         [](K& k) { k.ext(scan::LEFT).ext(scan::LEFT).ext(scan::LEFT).type("q"); }, "QBC", 1,
         "QBC ", "nnn."},
        {"a character outside the set is refused", "AB", 0, 0, [](K& k) { k.type("-"); },
         "AB", 0, "AB ", "nn."},
        {"an invalid key is answered by the reader", "AB", 1, 0,
         [](K& k) { k.ext(scan::ALT_X).key(0x7F); }, "AB", 1, "AB ", "nn."},
        {"F1 without help continues the edit", "AB", 1, 0,
         [](K& k) { k.fkey(1).type("c"); }, "AC", 1, "AC ", "nn."},
        {"an empty text is a single blank", "", 0, 59, [](K& k) { k.type("a"); }, "A ", 1,
         "A  ", "nn."},
        {"pos past the end starts on the last cell", "ABC", 9, 0, [](K& k) { k.type("z"); },
         "ABZ", 2, "ABZ ", "nnn."},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing gives the row the blank attribute 0x07 again; without it, cells drawn normal by
        // the previous case would be mistaken for freed ones.
        screen_clear();
        // A case that ended early could leave keys behind, and they would be read by the next one.
        keys.clear();
        c.keys(keys);
        keys.enter();
        std::string text = c.text;
        int16_t pos = c.pos;
        EXPECT_EQ(field_edit(ROW, COL, pos, c.max_len, text, name_set), KC_ENTER);
        // An empty script shows that the edit ended on the final Enter and not on one of the keys
        // before it, so refused and invalid keys were consumed inside the edit.
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(text, c.want_text);
        EXPECT_EQ(pos, c.want_pos);
        const std::string screen = c.want_screen;
        EXPECT_EQ(at(ROW, COL, static_cast<int>(screen.size())), screen);
        const std::string attrs = c.want_attrs;
        // A freed cell and an untouched one both hold a blank, so only the attribute tells them
        // apart.
        for (std::size_t i = 0; i < attrs.size(); ++i)
            EXPECT_EQ(attr(ROW, COL + static_cast<int>(i)), attrs[i] == 'n' ? normal() : 0x07)
                << "cell " << i;
    }
}

// Four edits left open, each on a cleared row with text and pos set anew. The finished edits above
// cannot show this difference, because ending draws the field normal too.
TEST_F(FieldTest, InsideTheEditChangedCellsAreInverseAndFreedCellsNormal) {
    // Variable field shrinking: the dropped cell goes back to a normal blank.
    std::string text = "ABCD";
    int16_t pos = 3;
    keys.key(0x08);
    edit_open(text, pos, 59, name_set);
    EXPECT_EQ(at(ROW, COL, 4), "ABD ");
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 2, inverse()));
    // Column 23 held the D that moved left when the C was removed. It is no longer part of the
    // field, so it must have lost the inverse attribute.
    EXPECT_EQ(attr(ROW, COL + 3), normal());
    EXPECT_EQ(cursor(), std::make_pair(int(ROW), COL + 2));

    // Growing: the new blank last cell is drawn inverse.
    screen_clear();
    text = "AB";
    pos = 1;
    // The C overwrites the B in cell 1, and since that was the last cell a blank is added as cell
    // 2, where the cursor now stands. Cell 3 was never part of the field and keeps 0x07.
    keys.type("c");
    edit_open(text, pos, 59, name_set);
    EXPECT_EQ(at(ROW, COL, 4), "AC  ");
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 2, inverse()));
    EXPECT_EQ(attr(ROW, COL + 3), 0x07);
    EXPECT_EQ(cursor(), std::make_pair(int(ROW), COL + 2));

    // F4 on a variable field: one inverse blank, the rest of the old field erased.
    screen_clear();
    text = "ABCDEF";
    pos = 4;
    keys.fkey(4);
    edit_open(text, pos, 59, name_set);
    EXPECT_EQ(at(ROW, COL, 6), "      ");
    EXPECT_EQ(attr(ROW, COL), inverse());
    // The field shrank from six cells to one, so the five cells after the first are freed.
    EXPECT_TRUE(span_has_attr(ROW, COL + 1, COL + 5, normal()));
    EXPECT_EQ(cursor(), std::make_pair(int(ROW), int(COL)));

    // F4 on a fixed field: every cell an inverse blank.
    screen_clear();
    text = "ABCDEF";
    pos = 4;
    keys.fkey(4);
    // max_len 0 this time: the field keeps its six cells, so none of them is freed.
    edit_open(text, pos, 0, name_set);
    EXPECT_EQ(at(ROW, COL, 6), "      ");
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 5, inverse()));
}

// Sixty characters go into a field that starts as one blank and may reach 59. After 58 of them the
// text has 59 cells and pos is 58; the 59th and the 60th then both land on that last cell.
TEST_F(FieldTest, VariableFieldGrowsTo59ThenOverwritesTheLast) {
    std::string typed;
    // Upper case letters only, so the reader's conversion leaves them as they are and the result
    // can be compared with the typed string directly.
    for (int i = 0; i < 60; ++i) typed.push_back(static_cast<char>('A' + i % 26));
    std::string text = " ";
    int16_t pos = 0;
    keys.type(typed).enter();
    EXPECT_EQ(field_edit(ROW, 5, pos, 59, text, name_set), KC_ENTER);
    ASSERT_EQ(text.size(), 59u);
    // Index 58, a 'G', is overwritten by index 59, an 'H'; the 58 characters before them stay.
    EXPECT_EQ(text, typed.substr(0, 58) + typed[59]);
    EXPECT_EQ(pos, 58);
    // Sixty cells are read, columns 5 to 64, to show that the one after the field's last column,
    // 63, is still blank.
    EXPECT_EQ(at(ROW, 5, 60), text + " ");
    EXPECT_TRUE(span_has_attr(ROW, 5, 5 + 58, normal()));
}

// G is a letter to the key reader, so it is the field's character set that refuses it, with the
// same message and bell as an invalid key.
TEST_F(FieldTest, HexFieldRefusesGAndTakesLowerCaseAsUpper) {
    std::string text = "00";
    int16_t pos = 0;
    keys.type("g");
    edit_open(text, pos, 0, hex_set);
    EXPECT_EQ(text, "00");
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(at(2, 42, 11), "Invalid key");
    EXPECT_EQ(video.bells, 1);

    // The first edit was cut off with the message still showing, so this second one begins with it
    // on the screen.
    keys.type("b").enter();
    EXPECT_EQ(field_edit_fixed(ROW, COL, pos, text, hex_set), KC_ENTER);
    EXPECT_EQ(text, "B0");
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(at(2, 41, 39), std::string(39, ' '));  // the accepted key cleared the message
}

// The editor does nothing with these keys itself: it closes the field and returns the class, and
// the caller decides where to go. Left, Right, Insert, Delete, Backspace and F4 are absent because
// they act inside the field.
TEST_F(FieldTest, KeysThatEndTheEditAreReturned) {
    struct {
        std::function<void(ScriptedKeyboard&)> key;
        int16_t cls;
    } cases[] = {
        {[](ScriptedKeyboard& k) { k.enter(); }, KC_ENTER},
        {[](ScriptedKeyboard& k) { k.key(0x09); }, KC_TAB},
        {[](ScriptedKeyboard& k) { k.ext(scan::SHIFT_TAB); }, KC_SHIFT_TAB},
        {[](ScriptedKeyboard& k) { k.ext(scan::UP); }, KC_UP},
        {[](ScriptedKeyboard& k) { k.ext(scan::DOWN); }, KC_DOWN},
        {[](ScriptedKeyboard& k) { k.ext(scan::HOME); }, KC_HOME},
        {[](ScriptedKeyboard& k) { k.ext(scan::END); }, KC_END},
        {[](ScriptedKeyboard& k) { k.ext(scan::PGUP); }, KC_PGUP},
        {[](ScriptedKeyboard& k) { k.ext(scan::PGDN); }, KC_PGDN},
        {[](ScriptedKeyboard& k) { k.fkey(2); }, KC_F2},
        {[](ScriptedKeyboard& k) { k.fkey(3); }, KC_F3},
        {[](ScriptedKeyboard& k) { k.fkey(5); }, KC_F5},
        {[](ScriptedKeyboard& k) { k.fkey(9); }, KC_F9},
        {[](ScriptedKeyboard& k) { k.fkey(10); }, KC_F10},
        {[](ScriptedKeyboard& k) { k.ext(scan::SHIFT_F1); }, KC_SHIFT_F1},
        {[](ScriptedKeyboard& k) { k.ext(scan::SHIFT_F10); }, KC_SHIFT_F10},
        {[](ScriptedKeyboard& k) { k.ext(scan::CTRL_LEFT); }, KC_CTRL_LEFT},
        {[](ScriptedKeyboard& k) { k.ext(scan::CTRL_PGUP); }, KC_CTRL_PGUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls);
        screen_clear();
        keys.clear();
        c.key(keys);
        // The cursor starts on the last cell, where typing would grow the field, so an unchanged
        // "AB" also shows that no blank was added on the way out.
        std::string text = "AB";
        int16_t pos = 1;
        EXPECT_EQ(field_edit(ROW, COL, pos, 59, text, name_set), c.cls);
        EXPECT_EQ(text, "AB");
        EXPECT_EQ(pos, 1);
        EXPECT_TRUE(span_has_attr(ROW, COL, COL + 1, normal()));
        EXPECT_FALSE(video.cursor_visible());
        EXPECT_FALSE(cursor_wanted);
    }
}

// The script first stops at the question, to look at it, and then a second edit answers it with N.
// That must put back the prompt lines, the cursor and the inverse field as they were before Esc.
TEST_F(FieldTest, EscInAScreenAnsweredNoContinuesAtTheSameCell) {
    menu_level = 2;
    area_show(" Enter file name", AREA_PROMPT1);
    std::string text = "ABCD";
    int16_t pos = 2;
    keys.esc();
    // The key that is missing here is the answer to the question, not the next key of the field,
    // which is why the cursor is expected to be hidden.
    edit_open(text, pos, 59, name_set);
    EXPECT_EQ(at(0, 42, 20), " Return to main menu");
    EXPECT_EQ(at(1, 42, 19), " Are You Sure (Y/N)");
    EXPECT_FALSE(video.cursor_visible());

    // Start again from the screen as it was, this time answering the question.
    area_clear(AREA_PROMPT);
    // The exception skipped the code that puts the prompt back, so the prompt has to be drawn
    // again before the second run.
    area_show(" Enter file name", AREA_PROMPT1);
    pos = 2;
    keys.esc().type("n");
    edit_open(text, pos, 59, name_set);
    EXPECT_EQ(at(0, 42, 16), " Enter file name");
    // The second prompt line was empty before the question and must be empty again, not left with
    // "Are You Sure".
    EXPECT_EQ(at(1, 41, 39), std::string(39, ' '));
    EXPECT_EQ(cursor(), std::make_pair(int(ROW), COL + 2));
    EXPECT_TRUE(video.cursor_visible());
    EXPECT_TRUE(cursor_wanted);
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 3, inverse()));

    // The X replaces the C in cell 2, which shows that the refused Esc did not move the position.
    keys.type("x").enter();
    EXPECT_EQ(field_edit(ROW, COL, pos, 59, text, name_set), KC_ENTER);
    EXPECT_EQ(text, "ABXD");
}

// Leaving by Esc closes the field like the other ending keys: normal attributes and no cursor.
TEST_F(FieldTest, EscConfirmedOrAtTheMainMenuEndsTheEdit) {
    menu_level = 2;
    std::string text = "AB";
    int16_t pos = 0;
    keys.esc().type("y");
    EXPECT_EQ(field_edit(ROW, COL, pos, 59, text, name_set), KC_ESC);
    EXPECT_TRUE(span_has_attr(ROW, COL, COL + 1, normal()));
    EXPECT_FALSE(cursor_wanted);
    EXPECT_FALSE(video.cursor_visible());

    // At level 1 no question is asked, so the lone Esc is enough; a question would run the script
    // dry and throw.
    menu_level = 1;
    keys.esc();
    EXPECT_EQ(field_edit(ROW, COL, pos, 59, text, name_set), KC_EXIT_REQUEST);
}

}  // namespace
}  // namespace hx
