// The room chat as members meet it: real clients in one room on one store.
#include "RoomFixture.h"

#include "online/ChatRecords.h"
#include "online/Chat_Controller.h"
#include "online/Chat_Manager.h"
#include "online/Creat_Chat.h"
#include "platform/engine/Input.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Utf8.h"

namespace chabaka::online::test {

namespace {

// Runs the chat between full clients that share a store, once for each store kind. A test types
// and taps in one client, lets waitUntil step all of them until the message has passed through the
// store, then compares what each screen shows with the stored list. A stored line is the sender's
// name, "_" and the text; a Bubble is that line as displayed, with the side it was drawn on.
// Clients join through everyoneIn first, and a panel must be open before say() can use its input.
struct Bubble {
    bool own;
    std::string sender, text;
    bool operator==(const Bubble&) const = default;
};

// Lets a failed comparison print the bubble readably. It has to stay in Bubble's namespace, where
// GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Bubble& b) {
    return os << (b.own ? "own " : "other ") << b.sender << ": " << b.text;
}

class ChatTest : public RoomTest {
protected:
    // Follows the order of the on-screen list and skips nodes without a Chat_Controller. Ownership
    // is read from the node's name, so it reflects which kind of bubble was spawned.
    static std::vector<Bubble> bubbles(Client& c) {
        std::vector<Bubble> out;
        for (Node* n : c.online().chat->instintiated_List)
            if (auto* b = n->getComponent<Chat_Controller>())
                out.push_back(
                    {n->name() == "MyBubble", b->Sender_Text->text, b->Message_Text->text});
        return out;
    }
    // The same button opens and closes the panel, so a test has to keep track of the current
    // state.
    static void toggleChat(Client& c) { c.tap(c.online().onlineMenu->child("Chat")); }
    // Types into the open chat panel's input and presses send.
    static void say(Client& c, const std::string& text) {
        Creat_Chat& in = *c.online().chatInput;
        c.tap(&in.inputField->node());
        c.typeText(text);
        // Gives the input a frame with the whole text before the press, since the send button is
        // off while the field is empty.
        c.step();
        c.tap(&in.button->node());
    }
    // Reads the store itself through this client's connection, not the copy its chat holds. A
    // missing record and an empty list both come back as an empty vector.
    std::vector<std::string> storedChat(Client& c, const std::string& room) {
        auto snap = c.database->reference(chatPath(room)).getNow();
        if (!snap || !snap->exists())
            return {};
        return readChat(snap->value()).Messages.get();
    }
    static bool badge(Client& c) { return c.shows(c.online().badge); }
};

} // namespace

TEST_P(ChatTest, MembersTalkInOrderWithOwnAndOtherBubblesAndTheBadge) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Talk");
    toggleChat(alice);
    ASSERT_TRUE(alice.shows(alice.online().chatPanel));
    Creat_Chat& in = *alice.online().chatInput;
    EXPECT_FALSE(in.button->interactable()) << "nothing typed yet";

    say(alice, "hello");
    // Waits for both, as each client has its own connection and may show the message in a
    // different frame.
    ASSERT_TRUE(waitUntil([&] { return bubbles(bob).size() == 1 && bubbles(alice).size() == 1; }));
    EXPECT_EQ(bubbles(alice)[0], (Bubble{true, "alice", "hello"}));
    EXPECT_EQ(bubbles(bob)[0], (Bubble{false, "alice", "hello"}));
    EXPECT_TRUE(in.inputField->text().empty());
    // Bob's panel is closed: the badge and the last message.
    EXPECT_TRUE(badge(bob));
    EXPECT_EQ(bob.online().lastMessage->text, "hello");
    // Alice's panel is open, and the message is her own.
    EXPECT_FALSE(badge(alice));

    // Opening the panel clears both; a "_" inside a message stays in it.
    toggleChat(bob);
    EXPECT_FALSE(badge(bob));
    EXPECT_EQ(bob.online().lastMessage->text, "");
    // Stored as "bob_a_b_c": the first "_" ends the sender and the others belong to the text.
    say(bob, "a_b_c");
    ASSERT_TRUE(waitUntil([&] { return bubbles(alice).size() == 2 && bubbles(bob).size() == 2; }));
    EXPECT_EQ(bubbles(alice)[1], (Bubble{false, "bob", "a_b_c"}));
    EXPECT_EQ(bubbles(bob)[1], (Bubble{true, "bob", "a_b_c"}));
    EXPECT_FALSE(badge(alice)) << "her panel is open";
    EXPECT_EQ(storedChat(alice, "Talk"), (std::vector<std::string>{"alice_hello", "bob_a_b_c"}));

    // The same text twice while Alice's panel is closed raises the badge once:
    // she looks at it (it goes), and the repeat finds the line showing it.
    toggleChat(alice);
    say(bob, "again");
    ASSERT_TRUE(waitUntil([&] { return badge(alice); }));
    // Hidden by hand instead of by opening the panel, because opening it would also clear the last
    // message, and the repeat is meant to find that line still showing "again".
    alice.online().badge->setActive(false);
    say(bob, "again");
    ASSERT_TRUE(waitUntil([&] { return bubbles(alice).size() == 4; }));
    // A badge that must not appear can't be waited for, so some frames pass before the check.
    runFor(0.2);
    EXPECT_FALSE(badge(alice));
    EXPECT_EQ(alice.online().lastMessage->text, "again");
}

// Name and text share one string, so "al_i_x_y" can be read in two ways. Her own client knows the
// whole name and gets "x_y"; another client splits at the first "_" and gets "i_x_y".
TEST_P(ChatTest, AUserNameWithAnUnderscoreStillOwnsItsMessages) {
    Client& ali = add("al_i");
    Client& bob = add("bob");
    everyoneIn("Under");
    // Her message from another device of hers, while her panel is closed.
    ASSERT_TRUE(ali.database->reference(chatPath("Under"))
                    .setNow(nlohmann::json::parse(R"({"Messages":["al_i_x_y"]})")));
    ASSERT_TRUE(waitUntil([&] { return bubbles(ali).size() == 1 && bubbles(bob).size() == 1; }));
    EXPECT_EQ(bubbles(ali)[0], (Bubble{true, "al_i", "x_y"}));
    EXPECT_FALSE(badge(ali)) << "her own message";
    // Bob cannot know her name: the first "_" ends the sender there.
    EXPECT_EQ(bubbles(bob)[0], (Bubble{false, "al", "i_x_y"}));
    EXPECT_TRUE(badge(bob));
}

TEST_P(ChatTest, ArabicAmongLatinIsSentShapedAndAlignedRight) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Arabi");
    toggleChat(bob);
    Creat_Chat& in = *bob.online().chatInput;
    bob.tap(&in.inputField->node());
    bob.typeText("ok");
    EXPECT_EQ(in.Language_Used, Language::Francais);
    EXPECT_TRUE(bob.shows(&in.Franch_Text->node()));
    bob.typeText(" \u0628 2");
    // One Arabic letter is enough to turn the whole field to Arabic, despite the Latin letters
    // before it and the digit after.
    EXPECT_EQ(in.Language_Used, Language::Arabe);
    EXPECT_FALSE(bob.shows(&in.Franch_Text->node()));
    EXPECT_TRUE(bob.shows(&in.Arabe_Text->node()));
    // The expected string comes from the same shaper, so the label, the stored line and the
    // received bubble are all held to one form.
    const std::string shaped = text::shape("ok \u0628 2", text::ShapeOptions{true, true});
    EXPECT_EQ(in.Arabe_Text->text, shaped);
    bob.tap(&in.button->node());
    ASSERT_TRUE(waitUntil([&] { return bubbles(alice).size() == 1; }));
    // The text is stored already shaped, and the receiving bubble below shows it unchanged.
    EXPECT_EQ(storedChat(alice, "Arabi"), (std::vector<std::string>{"bob_" + shaped}));
    auto* bubble = alice.online().chat->instintiated_List[0]->getComponent<Chat_Controller>();
    // This value, the alignment and the line spacing change together: 1, right and -1 for Arabic
    // here, 0, left and 1 for the Latin message below.
    EXPECT_EQ(bubble->cam, 1u);
    EXPECT_EQ(bubble->Message_Text->alignment, ui::Alignment::UpperRight);
    EXPECT_EQ(bubble->Message_Text->lineSpacing, -1.0f);
    EXPECT_EQ(bubble->Message_Text->text, shaped);
    EXPECT_TRUE(in.Arabe_Text->text.empty());
    // A Latin message keeps the left alignment.
    say(bob, "fine");
    ASSERT_TRUE(waitUntil([&] { return bubbles(alice).size() == 2; }));
    auto* latin = alice.online().chat->instintiated_List[1]->getComponent<Chat_Controller>();
    EXPECT_EQ(latin->cam, 0u);
    EXPECT_EQ(latin->Message_Text->alignment, ui::Alignment::UpperLeft);
    EXPECT_EQ(latin->Message_Text->lineSpacing, 1.0f);
}

// A send has to add to the list in the store. Writing back the sender's own copy with one more
// line would lose whatever that copy had not yet received.
TEST_P(ChatTest, MessagesSentAtOnceOrFromALaggingCopyAreAllKept) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    Client& cat = add("cat");
    everyoneIn("Busy");
    for (Client* c : {&alice, &bob, &cat})
        toggleChat(*c);
    // Three sends in the same frames, before any of them came back.
    for (Client* c : {&alice, &bob, &cat}) {
        Creat_Chat& in = *c->online().chatInput;
        c->tap(&in.inputField->node());
        c->typeText("from " + c->state->account.UserName.get());
    }
    // Sent in a loop of its own after all the typing, so no client steps between the sends and
    // none can have seen another's message.
    for (Client* c : {&alice, &bob, &cat})
        c->online().chatInput->Send();
    // Checks the number alone, as the order of simultaneous sends is open.
    ASSERT_TRUE(waitUntil([&] { return storedChat(alice, "Busy").size() == 3; }))
        << storedChat(alice, "Busy").size();
    // A message written while Bob's copy has not caught up.
    ASSERT_TRUE(waitUntil([&] { return bubbles(bob).size() == 3; }));
    // setNow replaces the whole record, so the new line is added to the three already stored.
    auto theirs = storedChat(alice, "Busy");
    theirs.push_back("zed_late");
    nlohmann::json chat;
    chat["Messages"] = theirs;
    ASSERT_TRUE(alice.database->reference(chatPath("Busy")).setNow(chat));
    Creat_Chat& in = *bob.online().chatInput;
    // Set directly rather than typed, so that Bob's client gets no frame in which to catch up.
    in.inputField->setText("mine");
    in.Send(); // no frame: Bob's chat still holds three
    ASSERT_TRUE(waitUntil([&] {
        return bubbles(alice).size() == 5 && bubbles(bob).size() == 5 && bubbles(cat).size() == 5;
    }));
    const auto all = storedChat(cat, "Busy");
    // Bob's line lands after the one he had not seen, five in all, with nothing overwritten.
    EXPECT_EQ(all[3], "zed_late");
    EXPECT_EQ(all[4], "bob_mine");
    // Every member shows the same order.
    EXPECT_EQ(bubbles(alice)[4].text, "mine");
    EXPECT_EQ(bubbles(cat)[3], (Bubble{false, "zed", "late"}));
}

// The input field is not tapped here: the on-screen keys write into it directly. Arabic and Latin
// keys are separate layers with their own Space key.
TEST_P(ChatTest, TheOnScreenKeyboardTypesArabicLatinDigitsAndPunctuation) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Keys");
    toggleChat(alice);
    Node* keys = alice.online().chatPanel->child("Keyboard");
    Node* arabic = keys->child("Arabic");
    Node* latin = keys->child("Latin");
    for (const char* k : {"Key_س", "Key_ل", "Key_ا", "Key_م"})
        alice.tap(arabic->child(k));
    alice.tap(arabic->child("Space"));
    alice.tap(arabic->child("Key_3"));
    alice.tap(arabic->child("Key_؟"));
    alice.tap(arabic->child("Key_ء"));
    // Removes the "ء" just typed, which is why it is missing from the expected text.
    alice.tap(arabic->child("Delete"));
    alice.tap(arabic->child("Layer"));
    EXPECT_FALSE(alice.shows(arabic));
    alice.tap(latin->child("Space"));
    alice.tap(latin->child("Key_o"));
    alice.tap(latin->child("Key_k"));
    alice.tap(latin->child("Key_!"));
    Creat_Chat& in = *alice.online().chatInput;
    const std::string typed = "سلام 3؟ ok!";
    EXPECT_EQ(in.inputField->text(), typed);
    // The last characters are Latin, yet the Arabic ones before them still decide the language.
    EXPECT_EQ(in.Language_Used, Language::Arabe);
    alice.step();
    alice.tap(&in.button->node());
    const std::string shaped = text::shape(typed, text::ShapeOptions{true, true});
    ASSERT_TRUE(waitUntil([&] { return bubbles(bob).size() == 1; }));
    EXPECT_EQ(bubbles(bob)[0], (Bubble{false, "alice", shaped}));
}

TEST_P(ChatTest, TheSendButtonTakesOneTo200Characters) {
    Client& alice = add("alice");
    everyoneIn("Long");
    toggleChat(alice);
    Creat_Chat& in = *alice.online().chatInput;
    Node* counter = &in.Counter->node();
    alice.tap(&in.inputField->node());
    EXPECT_FALSE(alice.shows(counter));
    alice.typeText("a");
    alice.step();
    EXPECT_TRUE(in.button->interactable()) << "the first character";
    EXPECT_EQ(in.Counter->text, "1/200");
    // 1 + 199 makes exactly 200, the longest text that may be sent.
    alice.typeText(std::string(199, 'b'));
    alice.step();
    EXPECT_TRUE(in.button->interactable());
    EXPECT_EQ(in.Counter->text, "200/200");
    alice.typeText("\u0628"); // one more character, two bytes
    alice.step();
    EXPECT_FALSE(in.button->interactable());
    EXPECT_EQ(in.Counter->text, "201/200");
    // Called directly, past the disabled button, so Send must check the length itself.
    in.Send(); // a press that gets through sends nothing
    runFor(0.3);
    EXPECT_TRUE(storedChat(alice, "Long").empty());
    // Counted in characters: the 201 typed take 202 bytes, the last one being two bytes long.
    EXPECT_EQ(utf8::length(in.inputField->text()), 201u) << "the text stays to be cut";
}

// The record has 3003 entries, of which 3001 are texts. Three limits are checked separately: the
// bubbles on screen, the length of a shown text and the number of stored messages.
TEST_P(ChatTest, AHugeOrOddRecordIsShownBoundedAndANewMessageAddsOneBubble) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Flood");
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 3000; ++i)
        list.push_back("zed_m" + std::to_string(i));
    list.push_back(42);
    list.push_back(nlohmann::json{{"a", 1}});
    list.push_back("zed_" + std::string(20000, 'w'));
    ASSERT_TRUE(alice.database->reference(chatPath("Flood")).setNow({{"Messages", list}}));
    ChatTest::toggleChat(alice);
    Chat_Manager& chat = *alice.online().chat;
    // The number and the object are dropped on reading, leaving 3000 short texts and the long one.
    ASSERT_TRUE(waitUntil([&] { return chat.CurrentChat.Messages.get().size() == 3001; }));
    ASSERT_EQ(chat.instintiated_List.size(), chat.shownMessages);
    auto shown = bubbles(alice);
    // The bubbles cover the end of the list, so the first shown has index 3001 - shownMessages.
    // With 50 shown it would be "m2951".
    EXPECT_EQ(shown[0].text, "m" + std::to_string(3001 - chat.shownMessages));
    // The long text is cut for display; one character over the limit is allowed.
    EXPECT_LE(utf8::length(shown.back().text), kMaxShownLength + 1);
    // The second bubble, because the new message pushes out the first and this one should move to
    // the front. If the whole list were built anew, a different node would stand there.
    const Handle<Node> kept = chat.instintiated_List[1]->handle();

    toggleChat(bob);
    say(bob, "new");
    // The stored chat keeps its newest messages, the texts only.
    ASSERT_TRUE(waitUntil([&] {
        const auto& m = chat.CurrentChat.Messages.get();
        // Sending also trims the stored list, so its size is checked together with Bob's line at
        // the end.
        return m.size() == kMaxChatMessages && m.back() == "bob_new";
    }));
    runFor(0.1);
    ASSERT_EQ(chat.instintiated_List.size(), chat.shownMessages);
    EXPECT_EQ(chat.instintiated_List[0], kept.get()) << "the bubbles on screen stay";
    EXPECT_EQ(bubbles(alice).back(), (Bubble{false, "bob", "new"}));
    // The newest bubble is scrolled into the view.
    Node* view = alice.online().chatPanel->child("View");
    const Rect v = view->worldRect();
    const Rect last = chat.instintiated_List.back()->worldRect();
    // The bubble's centre must lie inside the view; its edges may reach past it.
    EXPECT_TRUE(v.contains({(last.min.x + last.max.x) / 2, (last.min.y + last.max.y) / 2}))
        << "view " << v.min.y << ".." << v.max.y << " bubble " << last.min.y << ".." << last.max.y;
    // The stored list keeps the newest texts, each with its sender's device.
    auto snap = alice.database->reference(chatPath("Flood")).getNow();
    ASSERT_TRUE(snap && snap->exists());
    const auto stored = snap->value();
    ASSERT_EQ(stored["Messages"].size(), kMaxChatMessages);
    // Devices runs parallel to Messages and has to be trimmed with it.
    EXPECT_EQ(stored["Devices"].size(), kMaxChatMessages);
    for (const auto& m : stored["Messages"])
        EXPECT_TRUE(m.is_string());
    // The next to last line is still 20000 letters long: the cut applies to the bubble, not to the
    // store.
    EXPECT_EQ(stored["Messages"][kMaxChatMessages - 2], "zed_" + std::string(20000, 'w'));
}

TEST_P(ChatTest, EnterSendsAndTheFieldStaysReadyForTheNext) {
    Client& alice = add("alice");
    Client& bob = add("bob");
    everyoneIn("Keys");
    toggleChat(alice);
    Creat_Chat& in = *alice.online().chatInput;
    // The key event waits in the engine until the step hands it to the field.
    auto enter = [&] {
        KeyEvent e;
        e.key = Key::Enter;
        alice.engine->pushKey(e);
        alice.step();
    };
    alice.tap(&in.inputField->node());
    enter(); // nothing typed: nothing sent
    alice.typeText("one");
    enter();
    EXPECT_TRUE(in.inputField->text().empty());
    // Focus remains after sending, so "two" is typed below without another tap.
    EXPECT_TRUE(in.inputField->focused());
    alice.typeText("two");
    enter();
    ASSERT_TRUE(waitUntil([&] { return bubbles(bob).size() == 2; }));
    // Exactly two lines: the Enter on the empty field left nothing in the store.
    EXPECT_EQ(storedChat(alice, "Keys"), (std::vector<std::string>{"alice_one", "alice_two"}));
}

// Each test runs against both stores under the names "sqlite" and "couch". Without a CouchDB peer
// the second run is skipped, or fails under CI.
INSTANTIATE_TEST_SUITE_P(Stores, ChatTest,
                         ::testing::Values(StoreKind{"sqlite"}, StoreKind{"couch"}), storeName);

} // namespace chabaka::online::test
