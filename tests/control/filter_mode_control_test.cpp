// SPDX-License-Identifier: GPL-3.0-or-later
// The filter mode control driven through the in-memory control view, checked
// against the real FIR design.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/filter_mode_control.h"
#include "control/plain_control_view.h"
#include "tests/control/panel_fixture.h"
#include "dsp/fir_design.h"

namespace vortane {
namespace {

using test::Panel;

using Band = std::pair<double, double>;

// The coefficients the design gives for a band, as the control should install them.
Taps designed(Band band) {
    // A fresh scratch for each call, so the expected set cannot depend on what an earlier design
    // left behind.
    DesignScratch scratch;
    // The tests compare coefficients for exact equality, with no tolerance. Length, type and
    // window here must therefore stay the same as the ones the control passes, or every comparison
    // with a designed band fails.
    Taps taps{};
    design_filter(taps.data(), kFilterLength, type_bandpass, win_hamming, band.first, band.second,
                  scratch);
    return taps;
}

// The expectations read the panel straight after construction, before any event, so they pin what
// start-up alone leaves behind.
TEST(FilterModeControl, StartUpReadsBoxesDesignsBypassAndWritesReadouts) {
    Panel p;
    EXPECT_EQ(p.state.cw_pitch, 600);
    EXPECT_EQ(p.state.avg_divisor, 8);
    EXPECT_EQ(p.state.edge_low, 100);
    EXPECT_EQ(p.state.edge_high, 4000);
    EXPECT_EQ(p.state.filter_mode, mode_bypass);
    // The width is 0 although the CW bar stands at 500 and its readout says so. Start-up shows the
    // bar's position but does not take it over as the width; entering CW manual does that.
    EXPECT_EQ(p.state.cw_width, 0);
    EXPECT_EQ(p.taps(), designed({100, 4000}));
    EXPECT_EQ(p.state.design_taps, p.taps());
    EXPECT_EQ(p.mode_label(), "Bypass");
    EXPECT_EQ(p.view.label(ControlLabel::cw_width), "500");
    EXPECT_EQ(p.view.label(ControlLabel::ssb_low), "300");
    EXPECT_EQ(p.view.label(ControlLabel::ssb_high), "3000");
    // Start-up moves no bar and changes no box text.
    EXPECT_EQ(p.bar(ControlBar::cw), 500);
    EXPECT_EQ(p.bar(ControlBar::ssb_low), 300);
    EXPECT_EQ(p.bar(ControlBar::ssb_high), 3000);
    EXPECT_EQ(p.view.box_text(ControlBox::pitch), "600");
    EXPECT_EQ(p.view.box_text(ControlBox::avg), "8");
}

// Every event of the mode state machine: the setup puts the panel into a
// mode, the event runs, and mode, designed band, edges, width, pitch and mode
// label are checked. "kept" values are compared with those before the event.
struct StateRow {
    const char* name;
    std::function<void(Panel&)> setup;
    std::function<void(Panel&)> event;
    // Not optional, unlike the fields below: a row whose event keeps the mode has to repeat it.
    int32_t mode;
    // The band after the design's limits, which can differ from edges, the values kept in the
    // state. CW 800 at pitch 450 stores 50..850 but is designed as 100..850.
    std::optional<Band> band;  // nullopt: nothing designed
    std::optional<std::pair<int32_t, int32_t>> edges;  // nullopt: kept
    std::optional<int32_t> cw_width;                   // nullopt: kept
    std::optional<int32_t> cw_pitch;                   // nullopt: kept
    std::optional<std::string> label;                  // nullopt: kept
};

void cw(Panel& p, int32_t w) { p.control.cw_preset(w); }
void ssb(Panel& p, int32_t u) { p.control.ssb_preset(u); }
// This counts as a user's edit and raises the change event, so the control reads the box at once.
// With quiet_pitch the new text waits until some later action reads it.
void type_pitch(Panel& p, const std::string& t) { p.view.user_edit_box(ControlBox::pitch, t); }
// Changes the pitch box text without any event, as a pick in another mode leaves it.
void quiet_pitch(Panel& p, const std::string& t) { p.view.set_box_text(ControlBox::pitch, t); }

// In the CW modes the edges are the pitch plus and minus half the width, with the half rounded
// down: a bar at 11 gives a half of 5, so 595..605 around 600, while the stored width stays 11.
// Presets bring their own width and CW manual takes the bar's. SSB presets run from 300 up to the
// given edge, and SSB manual takes both bars.
TEST(FilterModeControl, StateTable) {
    const auto none = [](Panel&) {};
    const std::vector<StateRow> rows = {
        {"bypass after CW 400 keeps edges and width", [](Panel& p) { cw(p, 400); },
         [](Panel& p) { p.control.bypass(); }, mode_bypass, Band{100, 4000}, std::nullopt,
         std::nullopt, std::nullopt, "Bypass"},
        {"bypass in bypass designs again", none, [](Panel& p) { p.control.bypass(); },
         mode_bypass, Band{100, 4000}, std::pair{100, 4000}, 0, 600, "Bypass"},
        {"CW 400 around pitch 600", none, [](Panel& p) { cw(p, 400); }, mode_cw, Band{400, 800},
         std::pair{400, 800}, 400, 600, "CW"},
        {"CW 800 re-reads pitch 450; design limits the low edge",
         [](Panel& p) { quiet_pitch(p, "450"); }, [](Panel& p) { cw(p, 800); }, mode_cw,
         Band{100, 850}, std::pair{50, 850}, 800, 450, "CW"},
        {"CW 50 from SSB", [](Panel& p) { ssb(p, 2000); }, [](Panel& p) { cw(p, 50); }, mode_cw,
         Band{575, 625}, std::pair{575, 625}, 50, 600, "CW"},
        {"SSB 2400 after CW 400 keeps width and does not re-read the pitch",
         [](Panel& p) {
             // The CW preset comes first because it reads the pitch box. The 750 written after it
             // is still unread when the SSB preset runs, so a pitch of 600 afterwards shows that
             // SSB presets leave the box alone.
             cw(p, 400);
             quiet_pitch(p, "750");
         },
         [](Panel& p) { ssb(p, 2400); }, mode_ssb, Band{300, 2400}, std::pair{300, 2400}, 400,
         600, "SSB"},
        {"CW_Man with the bar at 500", none, [](Panel& p) { p.control.enter_cw_manual(); },
         mode_cw_man, Band{350, 850}, std::pair{350, 850}, 500, 600, "CW Man"},
        {"SSB_Man with the bars at 300 and 3000", [](Panel& p) { cw(p, 100); },
         [](Panel& p) { p.control.enter_ssb_manual(); }, mode_ssb_man, Band{300, 3000},
         std::pair{300, 3000}, 100, 600, "SSB Man"},
        {"odd CW bar in CW manual loses a hertz", [](Panel& p) { p.control.enter_cw_manual(); },
         [](Panel& p) { p.view.user_move_bar(ControlBar::cw, 11); }, mode_cw_man, Band{595, 605},
         std::pair{595, 605}, 11, 600, "CW Man"},
        {"CW bar in another mode designs nothing", [](Panel& p) { cw(p, 200); },
         [](Panel& p) { p.view.user_move_bar(ControlBar::cw, 11); }, mode_cw, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"equal SSB bars in SSB manual design that value as both edges",
         [](Panel& p) { p.control.enter_ssb_manual(); },
         [](Panel& p) { p.view.user_move_bar(ControlBar::ssb_low, 3000); }, mode_ssb_man,
         Band{3000, 3000}, std::pair{3000, 3000}, 0, 600, "SSB Man"},
        {"SSB bar in another mode designs nothing", [](Panel& p) { ssb(p, 1600); },
         [](Panel& p) { p.view.user_move_bar(ControlBar::ssb_high, 2000); }, mode_ssb,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"pitch typed in CW keeps the preset width", [](Panel& p) { cw(p, 100); },
         [](Panel& p) { type_pitch(p, "700"); }, mode_cw, Band{650, 750}, std::pair{650, 750},
         100, 700, "CW"},
        {"pitch typed in CW manual uses the bar", [](Panel& p) { p.control.enter_cw_manual(); },
         [](Panel& p) { type_pitch(p, "700"); }, mode_cw_man, Band{450, 950},
         std::pair{450, 950}, 500, 700, "CW Man"},
        {"pitch picked in SSB changes nothing", [](Panel& p) { ssb(p, 2800); },
         [](Panel& p) { type_pitch(p, "750"); }, mode_ssb, std::nullopt, std::nullopt,
         std::nullopt, 600, std::nullopt},
        {"pitch picked in bypass changes nothing", none, [](Panel& p) { type_pitch(p, "750"); },
         mode_bypass, std::nullopt, std::nullopt, std::nullopt, 600, std::nullopt},
        {"averaging re-reads the pitch too but designs nothing",
         [](Panel& p) {
             // The order matters here as well: 800 goes into the box without an event, and the
             // edit of the averaging box is then what brings it into cw_pitch.
             ssb(p, 2000);
             quiet_pitch(p, "800");
         },
         [](Panel& p) { p.view.user_edit_box(ControlBox::avg, "4"); }, mode_ssb, std::nullopt,
         std::nullopt, std::nullopt, 800, std::nullopt},
        {"click in CW tunes to ten times the column", [](Panel& p) { cw(p, 100); },
         [](Panel& p) { p.control.click_tune(70); }, mode_cw, Band{650, 750},
         std::pair{650, 750}, 100, 700, "CW"},
        {"click in CW manual does nothing", [](Panel& p) { p.control.enter_cw_manual(); },
         [](Panel& p) { p.control.click_tune(70); }, mode_cw_man, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"click in bypass does nothing", none, [](Panel& p) { p.control.click_tune(70); },
         mode_bypass, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };

    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new panel for each row, so no mode, bar position or box text carries over from the row
        // before.
        auto p = std::make_unique<Panel>();
        row.setup(*p);
        // Taken after the setup and before the event. Any earlier, and "kept" would mean the
        // start-up values instead of those the setup made.
        const Taps taps_before = p->taps();
        const std::pair<int32_t, int32_t> edges_before{p->state.edge_low, p->state.edge_high};
        const int32_t width_before = p->state.cw_width;
        const int32_t pitch_before = p->state.cw_pitch;
        const std::string label_before = p->mode_label();

        row.event(*p);

        EXPECT_EQ(p->state.filter_mode, row.mode);
        // Without a band the set from before the event must still be in place. For example, moving
        // the CW bar to 11 after the CW 200 preset has to leave the coefficients for 500..700.
        EXPECT_EQ(p->taps(), row.band ? designed(*row.band) : taps_before);
        EXPECT_EQ((std::pair<int32_t, int32_t>{p->state.edge_low, p->state.edge_high}),
                  row.edges.value_or(edges_before));
        EXPECT_EQ(p->state.cw_width, row.cw_width.value_or(width_before));
        EXPECT_EQ(p->state.cw_pitch, row.cw_pitch.value_or(pitch_before));
        EXPECT_EQ(p->mode_label(), row.label.value_or(label_before));
    }
}

// The design step starts by writing the label of the mode in the state, which is still CW at that
// moment. Bypass becomes the mode after that and its label is written second. The list comparison
// pins both the order and the number of writes.
TEST(FilterModeControl, BypassWritesTheLabelForTheOldModeFirst) {
    Panel p;
    cw(p, 400);
    // Drops the writes made by start-up and by the CW preset, so that the list holds those of
    // bypass alone.
    p.view.clear_label_writes();
    p.control.bypass();
    using W = std::pair<ControlLabel, std::string>;
    EXPECT_EQ(p.view.label_writes(),
              (std::vector<W>{{ControlLabel::mode, "CW"}, {ControlLabel::mode, "Bypass"}}));
}

// The CW presets set the width before installing the new set; the CW bar sets
// it after. Observed at the mode label write that starts every set_filter.
TEST(FilterModeControl, WidthIsWrittenBeforeInstallByPresetsAndAfterByTheBar) {
    struct WatchingView : PlainControlView {
        const ProcessingState* state = nullptr;
        std::vector<int32_t> width_at_set_filter;
        void set_label(ControlLabel label, const std::string& text) override {
            // The label write serves as a probe: the width is copied at the very moment the
            // control writes the mode, which a check after the call could not see. While state is
            // null nothing is recorded.
            if (label == ControlLabel::mode && state) width_at_set_filter.push_back(state->cw_width);
            PlainControlView::set_label(label, text);
        }
    };
    ProcessingState state;
    DesignScratch scratch;
    WatchingView view;
    FilterModeControl control(state, view, scratch);
    // The control is built on the view and the view then needs the control to pass its bar events
    // to, so the link back is made once both exist, and before any event.
    view.attach(&control);
    control.start_up();
    // Set after start_up, so the mode labels written during start-up stay out of the list.
    view.state = &state;

    control.cw_preset(200);                     // set_filter sees 200
    control.enter_cw_manual();                  // label write sees 200, set_filter still 200
    view.user_move_bar(ControlBar::cw, 300);    // set_filter sees the old 500
    // The preset gives the first 200 and entering CW manual the next two. Entering then stores the
    // bar's 500, which is what the bar move still sees before it stores 300.
    EXPECT_EQ(view.width_at_set_filter, (std::vector<int32_t>{200, 200, 200, 500}));
    EXPECT_EQ(state.cw_width, 300);
}

TEST(FilterModeControl, CrossedSsbBarInSsbManualSnapsBackAndDesignsTheSameBand) {
    Panel p;
    p.control.enter_ssb_manual();
    p.view.clear_label_writes();

    // 3100 lies past the upper bar at 3000, so the control puts the lower bar back to the edge in
    // use, 300. That move runs the bar handler again, nested in the first call, and the nested run
    // does the design.
    p.view.user_move_bar(ControlBar::ssb_low, 3100);

    EXPECT_EQ(p.bar(ControlBar::ssb_low), 300);
    EXPECT_EQ(p.bar(ControlBar::ssb_high), 3000);
    EXPECT_EQ(p.state.edge_low, 300);
    EXPECT_EQ(p.state.edge_high, 3000);
    EXPECT_EQ(p.taps(), designed({300, 3000}));
    // Only the nested call writes: both readouts, then the design's mode label.
    using W = std::pair<ControlLabel, std::string>;
    EXPECT_EQ(p.view.label_writes(),
              (std::vector<W>{{ControlLabel::ssb_low, "300"},
                              {ControlLabel::ssb_high, "3000"},
                              {ControlLabel::mode, "SSB Man"}}));
}

// Outside SSB manual the bars need not match the band in use, so a crossed bar sends both of them
// to the state's edges and not back to where they stood. With CW 800 at pitch 600 that is 200 and
// 1000. Filter, edges, mode and mode label stay as they were.
TEST(FilterModeControl, CrossedSsbBarInAnotherModeShowsTheBandInUse) {
    struct Case {
        const char* name;
        std::function<void(Panel&)> setup;
        ControlBar moved;
        int32_t to;
        int32_t low_after, high_after;
    };
    const std::vector<Case> cases = {
        {"SSB 1600, upper bar dragged to 200", [](Panel& p) { ssb(p, 1600); },
         ControlBar::ssb_high, 200, 300, 1600},
        {"CW 800 at 600, lower bar past the upper", [](Panel& p) { cw(p, 800); },
         ControlBar::ssb_low, 3200, 200, 1000},
        // The bypass band 100..4000 is clamped into the upper bar's range.
        {"bypass, lower bar past the upper", [](Panel&) {}, ControlBar::ssb_low, 3100, 100, 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<Panel>();
        c.setup(*p);
        const Taps taps_before = p->taps();
        const int32_t edge_low = p->state.edge_low, edge_high = p->state.edge_high;
        const int32_t mode = p->state.filter_mode;
        const std::string label = p->mode_label();

        p->view.user_move_bar(c.moved, c.to);

        EXPECT_EQ(p->bar(ControlBar::ssb_low), c.low_after);
        EXPECT_EQ(p->bar(ControlBar::ssb_high), c.high_after);
        EXPECT_EQ(p->view.label(ControlLabel::ssb_low), std::to_string(c.low_after));
        EXPECT_EQ(p->view.label(ControlLabel::ssb_high), std::to_string(c.high_after));
        EXPECT_EQ(p->taps(), taps_before);
        EXPECT_EQ(p->state.edge_low, edge_low);
        EXPECT_EQ(p->state.edge_high, edge_high);
        EXPECT_EQ(p->state.filter_mode, mode);
        EXPECT_EQ(p->mode_label(), label);
    }
}

// Setting a bar where it already stands raises no event, so a handler can write a bar's position
// again without starting another round. A position beyond the bar's range is clamped first, and
// the handler works with the clamped value: 5000 becomes 800, which gives 200..1000 around pitch
// 600.
TEST(FilterModeControl, ProgramSetBarRunsHandlerOnlyWhenItMoves) {
    Panel p;
    p.control.enter_cw_manual();
    p.view.clear_label_writes();
    p.view.set_bar_position(ControlBar::cw, 500);  // already there: nothing
    EXPECT_TRUE(p.view.label_writes().empty());
    p.view.set_bar_position(ControlBar::cw, 5000);  // clamped to 800, handler nested
    EXPECT_EQ(p.bar(ControlBar::cw), 800);
    EXPECT_EQ(p.view.label(ControlLabel::cw_width), "800");
    EXPECT_EQ(p.state.cw_width, 800);
    EXPECT_EQ(p.taps(), designed({200, 1000}));
}

TEST(FilterModeControl, ClickTuningWritesPitchTextWithoutChangeEvent) {
    struct Case {
        int32_t column;
        const char* text;
        // The band after the limits, which act on each end separately: the low edge is raised to
        // 100 and the high edge cut to 4000. Column 0 asks for -50..50 and gets 100..50; column
        // 512 asks for 5070..5170 and gets 5070..4000. The state keeps the edges as asked for.
        Band band;
    };
    // CW 100: half width 50. Column 5 asks for 0..100, designed as 100..100.
    const std::vector<Case> cases = {
        {70, "700", {650, 750}},
        {5, " 50", {100, 100}},
        {0, "  0", {100, 50}},
        {200, "2000", {1950, 2050}},
        {512, "5120", {5070, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        Panel p;
        cw(p, 100);
        p.control.click_tune(c.column);
        // The number is padded with blanks to three characters, so 50 is written as " 50", while
        // longer numbers such as 5120 stay whole.
        EXPECT_EQ(p.view.box_text(ControlBox::pitch), c.text);
        EXPECT_EQ(p.state.cw_pitch, c.column * 10);
        EXPECT_EQ(p.state.edge_low, c.column * 10 - 50);
        EXPECT_EQ(p.state.edge_high, c.column * 10 + 50);
        EXPECT_EQ(p.state.cw_width, 100);
        EXPECT_EQ(p.taps(), designed(c.band));
    }
    // The padded text reads back as the same pitch.
    Panel p;
    cw(p, 100);
    p.control.click_tune(5);
    // A CW preset reads the box again, so this goes through the padded text and not through the
    // pitch the click stored.
    cw(p, 200);
    EXPECT_EQ(p.state.cw_pitch, 50);
}

// Text without a usable number counts as 0 and does not keep the old pitch. A sign needs a digit
// right after it, so "-" and "+ 5" give 0 as well. Width 800 then makes the edges -400..400,
// designed as 100..400.
TEST(FilterModeControl, PitchWithoutLeadingNumberCentresOnZero) {
    for (const char* text : {"", "abc", "  x600", "-", "+ 5"}) {
        SCOPED_TRACE(text);
        Panel p;
        cw(p, 800);
        type_pitch(p, text);
        EXPECT_EQ(p.state.cw_pitch, 0);
        EXPECT_EQ(p.state.edge_low, -400);
        EXPECT_EQ(p.state.edge_high, 400);
        EXPECT_EQ(p.taps(), designed({100, 400}));
    }
}

// The rule is leading white space, at most one sign, then digits up to the first other character.
// No digits give 0. A value beyond 32 bits stops at the nearest limit, so 2147483648 reads as
// INT32_MAX, while -2147483648 still fits exactly.
TEST(FilterModeControl, ReadLeadingIntIsLenientAndSaturates) {
    // Far more digits than an int32_t can have, yet the value is small: saturation must go by the
    // value and not by the number of digits.
    const std::string long_text = std::string(45, '0') + "1234 Hz";
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"600", 600},
        {"  \t\n750", 750},
        {"+42", 42},
        {"-12", -12},
        {"700Hz", 700},
        {"12 34", 12},
        {"--1", 0},
        {"- 1", 0},
        {"", 0},
        {"abc", 0},
        {"0", 0},
        {long_text, 1234},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(read_leading_int(text), value) << '"' << text << '"';
    }
}

TEST(FilterModeControl, AveragingDivisorIsStoredAsRead) {
    Panel p;
    // One panel takes all the texts in turn. "x" comes after 12, so its 0 shows that unreadable
    // text replaces the old divisor. Zero and negative values are stored too, so code using
    // avg_divisor cannot take it to be positive.
    for (const auto& [text, value] : std::vector<std::pair<std::string, int32_t>>{
             {"0", 0}, {"-3", -3}, {"12", 12}, {"x", 0}}) {
        p.view.user_edit_box(ControlBox::avg, text);
        EXPECT_EQ(p.state.avg_divisor, value) << text;
    }
}

TEST(FilterModeControl, EdgesFromHugePitchSaturateInsteadOfOverflowing) {
    Panel p;
    quiet_pitch(p, "99999999999");
    // The pitch saturates to INT32_MAX when read. The low edge, 400 below it, still fits, but the
    // high edge would pass the limit and stays on it.
    cw(p, 800);
    EXPECT_EQ(p.state.cw_pitch, INT32_MAX);
    EXPECT_EQ(p.state.edge_low, INT32_MAX - 400);
    EXPECT_EQ(p.state.edge_high, INT32_MAX);

    type_pitch(p, "-99999999999");
    EXPECT_EQ(p.state.edge_low, INT32_MIN);
    EXPECT_EQ(p.state.edge_high, INT32_MIN + 400);

    p.control.enter_cw_manual();  // bar at 500
    EXPECT_EQ(p.state.edge_low, INT32_MIN);
    EXPECT_EQ(p.state.edge_high, INT32_MIN + 250);

    // Back to a CW preset first, because a click does nothing in CW manual. Ten times the column
    // then exceeds 32 bits and saturates, as does the upper edge 50 above it.
    cw(p, 100);
    p.control.click_tune(INT32_MAX);
    EXPECT_EQ(p.state.cw_pitch, INT32_MAX);
    EXPECT_EQ(p.state.edge_high, INT32_MAX);
    EXPECT_EQ(p.view.box_text(ControlBox::pitch), "2147483647");
}

TEST(FilterModeControl, CwWidthFollowsTheLastCwChoiceAcrossModes) {
    Panel p;
    cw(p, 400);
    ssb(p, 2400);
    p.control.bypass();
    p.control.enter_ssb_manual();
    // In SSB manual this move designs a new band, 300..2500, and still leaves the CW width alone.
    p.view.user_move_bar(ControlBar::ssb_high, 2500);
    EXPECT_EQ(p.state.cw_width, 400);

    cw(p, 800);
    ssb(p, 2400);
    EXPECT_EQ(p.state.cw_width, 800);

    p.control.enter_cw_manual();
    // In CW manual the bar does set the width, so 250 replaces the 500 taken on entry, and bypass
    // then keeps it.
    p.view.user_move_bar(ControlBar::cw, 250);
    p.control.bypass();
    EXPECT_EQ(p.state.cw_width, 250);
    // The bar still drives its readout outside CW manual, but not the width.
    p.view.user_move_bar(ControlBar::cw, 700);
    EXPECT_EQ(p.view.label(ControlLabel::cw_width), "700");
    EXPECT_EQ(p.state.cw_width, 250);
}

}  // namespace
}  // namespace vortane
