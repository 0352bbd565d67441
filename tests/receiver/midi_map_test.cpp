// SPDX-License-Identifier: GPL-3.0-or-later
// MIDI mappings: what a controller's message asks of its target in each knob
// encoding, buttons on notes and on controller numbers, and the kept text
// form (with lines that cannot be read).
#include <gtest/gtest.h>

#include "receiver/midi/midi_event_queue.h"
#include "receiver/midi/midi_map.h"

namespace vortane {
namespace {

// The channel is counted from 0 and sits in the low four bits of the status byte, so channel 1
// gives 0xB1. The last field, the arrival time, stays 0 because the mapping tests do not look at
// it.
MidiEvent cc(uint8_t number, uint8_t value, uint8_t channel = 0) {
    return {static_cast<uint8_t>(0xB0 | channel), number, value, 0};
}
// Channel 0 only. The default velocity has to be above 0, since a note on at velocity 0 counts as
// a release.
MidiEvent note_on(uint8_t number, uint8_t velocity = 100) { return {0x90, number, velocity, 0}; }

// Two's complement takes 128 off values from 64 up: 123 is 123 - 128 = -5. Offset form subtracts
// 64: 63 is -1. In the sign-bit form 64 marks a turn down and the rest is the size: 70 = 64 + 6 is
// -6, and a bare 64 is no movement. An absolute knob has no steps, so it gives 0.
TEST(MidiMap, RelativeEncodersDecodeTheirThreeCommonForms) {
    const struct {
        KnobEncoding encoding;
        uint8_t value;
        int32_t steps;
    } cases[] = {
        {KnobEncoding::twos_complement, 1, 1},   {KnobEncoding::twos_complement, 127, -1},
        {KnobEncoding::twos_complement, 5, 5},   {KnobEncoding::twos_complement, 123, -5},
        {KnobEncoding::twos_complement, 0, 0},   {KnobEncoding::twos_complement, 64, -64},
        {KnobEncoding::offset64, 65, 1},         {KnobEncoding::offset64, 63, -1},
        {KnobEncoding::offset64, 64, 0},         {KnobEncoding::offset64, 0, -64},
        {KnobEncoding::sign_bit, 1, 1},          {KnobEncoding::sign_bit, 65, -1},
        {KnobEncoding::sign_bit, 70, -6},        {KnobEncoding::sign_bit, 64, 0},
        {KnobEncoding::absolute, 100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative_steps(c.encoding, c.value), c.steps)
            << knob_encoding_names()[static_cast<size_t>(c.encoding)] << " " << int(c.value);
    }
}

TEST(MidiMap, EventsFindTheirBindingAndAskForPositionStepsOrPress) {
    MidiMap map;
    map.bind({{MidiSource::control, 0, 7}, "volume", KnobEncoding::absolute});
    map.bind({{MidiSource::control, 0, 16}, "pitch", KnobEncoding::offset64});
    map.bind({{MidiSource::note, 0, 36}, "nr2", KnobEncoding::absolute});
    map.bind({{MidiSource::control, 0, 20}, "apf", KnobEncoding::absolute});

    // Another channel, or the same number as a note, is another control.
    EXPECT_EQ(map.find(source_of(cc(7, 0, 1))), nullptr);
    EXPECT_EQ(map.find(source_of(note_on(7))), nullptr);

    // Dereferences what find() returns, so it may be used only for controls bound above; an
    // unbound one gives nullptr.
    auto take = [&](const MidiEvent& e) { return map.take(*map.find(source_of(e)), e); };
    MidiAction a = take(cc(7, 90));
    EXPECT_EQ(a.kind, MidiAction::position);
    EXPECT_EQ(a.amount, 90);
    // 61 - 64 = -3 steps.
    a = take(cc(16, 61));
    EXPECT_EQ(a.kind, MidiAction::steps);
    EXPECT_EQ(a.amount, -3);
    // 64 is the resting value of this encoding, so the result is no action at all, not a move of 0
    // steps.
    EXPECT_EQ(take(cc(16, 64)).kind, MidiAction::none);
    EXPECT_TRUE(take(note_on(36)).pressed);
    EXPECT_EQ(take(MidiEvent{0x80, 36, 0, 0}).kind, MidiAction::none);  // note off
    EXPECT_EQ(take(note_on(36, 0)).kind, MidiAction::none);             // note on at velocity 0 is a note off

    // A button on a controller number (127 held, 0 released) presses once per push.
    EXPECT_TRUE(take(cc(20, 127)).pressed);
    // The outcome depends on the messages before: a repeated 127 is still the same push, and only
    // the 0 on the next line lets another 127 count. The order of these four checks matters.
    EXPECT_FALSE(take(cc(20, 127)).pressed);
    EXPECT_FALSE(take(cc(20, 0)).pressed);
    EXPECT_TRUE(take(cc(20, 127)).pressed);

    // Binding a control again replaces its target.
    map.bind({{MidiSource::control, 0, 7}, "nr2-level", KnobEncoding::absolute});
    EXPECT_EQ(map.find(source_of(cc(7, 0)))->target, "nr2-level");
    // Five binds, four bindings: the last one reused the entry of controller 7.
    EXPECT_EQ(map.bindings().size(), 4u);
}

TEST(MidiMap, TextFormRoundTripsAndUnreadableLinesAreLeftOutWithANote) {
    MidiMap map;
    // The highest channel and number. Sources count channels from 0 and the text from 1, so 15 is
    // written as 16.
    map.bind({{MidiSource::control, 15, 127}, "volume", KnobEncoding::sign_bit});
    map.bind({{MidiSource::note, 0, 0}, "preset:cw400", KnobEncoding::absolute});
    std::vector<std::string> notes;
    MidiMap back;
    back.load_text(map.to_text(), notes);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(back.bindings(), map.bindings());

    const char* text =
        "# a comment\n"
        "cc 1/7 volume absolute\n"
        "cc 17/7 volume\n"          // channel out of range
        "cc 1/128 volume\n"         // number out of range
        "knob 1/7 volume\n"         // no such kind
        "cc 1/8 volume twisty\n"    // no such encoding
        "cc 1/9 loudness\n"         // no such target
        "cc 1/10\n"                 // no target
        "\n"
        "note 2/40 nr2\n";
    // Loading replaces the two bindings left from the round trip, which is why only the two
    // readable lines remain below. The predicate decides which targets exist and so refuses
    // "loudness". The comment and the blank line give no note, leaving six for the six bad lines.
    back.load_text(text, notes, [](std::string_view t) { return t == "volume" || t == "nr2"; });
    EXPECT_EQ(notes.size(), 6u);
    ASSERT_EQ(back.bindings().size(), 2u);
    EXPECT_EQ(back.find({MidiSource::note, 1, 40})->target, "nr2");
}

TEST(MidiEventQueue, KeepsOrderAndDropsWhenTheReaderFallsAWholeRingBehind) {
    auto queue = std::make_unique<MidiEventQueue>();
    // The time field carries the full count, as the data byte wraps at 128. The five pushes beyond
    // the capacity are refused, so the oldest events survive and come out as 0, 1, 2 and so on.
    for (uint32_t i = 0; i < kMidiEventSlots + 5; ++i) queue->push({0xB0, 1, static_cast<uint8_t>(i & 0x7F), i});
    EXPECT_EQ(queue->dropped(), 5u);
    MidiEvent e;
    for (uint32_t i = 0; i < kMidiEventSlots; ++i) {
        ASSERT_TRUE(queue->pop(e));
        ASSERT_EQ(e.at_ns, static_cast<int64_t>(i));
    }
    EXPECT_FALSE(queue->pop(e));
    // A full ring is not a lasting state: once drained, it takes events again.
    EXPECT_TRUE(queue->push({0xB0, 1, 1, 99}));
    ASSERT_TRUE(queue->pop(e));
    EXPECT_EQ(e.at_ns, 99);
}

TEST(MidiEvent, OnlyControllerAndNoteMessagesAreRead) {
    // The last message fails on its number byte: 0x80 has the top bit set, which MIDI keeps for
    // status bytes.
    const unsigned char cc_msg[] = {0xB3, 7, 100}, note[] = {0x91, 60, 1}, bend[] = {0xE0, 0, 64},
                        clock[] = {0xF8}, bad[] = {0xB0, 0x80, 1};
    // Asserted first, because the next line dereferences the result.
    ASSERT_TRUE(read_midi_message(cc_msg, 3, 0));
    EXPECT_EQ(source_text(source_of(*read_midi_message(cc_msg, 3, 0))), "cc 4/7");
    EXPECT_EQ(source_text(source_of(*read_midi_message(note, 3, 0))), "note 2/60");
    EXPECT_FALSE(read_midi_message(bend, 3, 0));
    EXPECT_FALSE(read_midi_message(clock, 1, 0));
    EXPECT_FALSE(read_midi_message(bad, 3, 0));
}

}  // namespace
}  // namespace vortane
