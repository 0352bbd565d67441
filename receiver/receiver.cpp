// SPDX-License-Identifier: GPL-3.0-or-later
#include "receiver/receiver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/plain_control_view.h"
#include "control/tone_follow.h"
#include "engine/finish_recordings_on_signal.h"
#include "engine/notch_list.h"
#include "engine/stage_options.h"
#include "receiver/engine.h"
#include "receiver/option_request.h"
#include "radio/radio_mode.h"

namespace vortane {

// The filter panel as the model holds it: the plain panel, telling the
// model of every write so the window can mirror it.
class ModelControlView : public PlainControlView {
public:
    explicit ModelControlView(Receiver& receiver) : receiver_(receiver) {}

    void set_label(ControlLabel label, const std::string& text) override {
        PlainControlView::set_label(label, text);
        clear_label_writes();  // nobody reads the history here
        receiver_.tell({ReceiverChange::label, static_cast<int32_t>(label)});
    }
    void set_bar_position(ControlBar bar, int32_t position) override {
        // Compared with the position after the write, not with the argument, so a write that
        // leaves the bar where it was is not told.
        const int32_t before = bar_position(bar);
        PlainControlView::set_bar_position(bar, position);
        if (bar_position(bar) != before) receiver_.tell({ReceiverChange::bar, static_cast<int32_t>(bar)});
    }
    void set_box_text(ControlBox box, const std::string& text) override {
        PlainControlView::set_box_text(box, text);
        receiver_.tell({ReceiverChange::box, static_cast<int32_t>(box)});
    }

private:
    Receiver& receiver_;
};

namespace {

// The rows the filter panel's own controls hold.
bool filter_panel_row(Option id) {
    // set() passes these rows to the panel as a user's action. The bars and boxes are then read
    // back by sync_from_panel(), while press_filter() stores the filter's index itself.
    return id == Option::filter || id == Option::cw_width || id == Option::ssb_low || id == Option::ssb_high ||
           id == Option::pitch || id == Option::averaging;
}

bool in_range(const OptionRow& row, int32_t value) { return value >= row.min && value <= row.max; }

}  // namespace

void finish_recordings_then(std::function<void(int signal)> then) { finish_recordings_on_signal(std::move(then)); }

Receiver::Receiver()
    : engine_(std::make_unique<Engine>()),
      view_(std::make_unique<ModelControlView>(*this)),
      control_(std::make_unique<FilterModeControl>(engine_->state, *view_)),
      notch_list_(std::make_unique<NotchList>(engine_->path)),
      band_(std::make_unique<BandFeed>(*engine_)),
      values_(ReceiverValues::defaults()),
      radio_(std::make_unique<RadioLink>()),
      last_cw_filter_(*filter_index("cw400")),
      last_ssb_filter_(*filter_index("ssb2400")) {
    // The control is built on the view, so the view can be given its control only once both exist.
    view_->attach(control_.get());
    control_->start_up();
    // Brings the engine to the defaults already in values_. The filter panel's rows have no action
    // in apply_option(), so the sync after this loop takes the bars and boxes from the panel
    // instead.
    for (const OptionRow& r : option_rows()) apply_option(r.id);
    sync_from_panel();
}

Receiver::~Receiver() = default;

// True means accepted, also when the value was held already; a text row or a value out of range
// changes nothing. For the panel's bars and boxes, the value held afterwards is the one read back
// from the panel, not the argument.
bool Receiver::set(Option id, int32_t value) {
    const OptionRow& row = option_row(id);
    if (row.kind == OptionKind::text || !in_range(row, value)) return false;
    switch (id) {
        case Option::filter: press_filter(value); return true;
        case Option::cw_width: move_bar(ControlBar::cw, value); return true;
        case Option::ssb_low: move_bar(ControlBar::ssb_low, value); return true;
        case Option::ssb_high: move_bar(ControlBar::ssb_high, value); return true;
        case Option::pitch: edit_box(ControlBox::pitch, std::to_string(value)); return true;
        case Option::averaging: edit_box(ControlBox::avg, std::to_string(value)); return true;
        default: break;
    }
    // An unchanged value is neither applied nor told, so an observer that writes the same value
    // back does not start another round.
    if (values_[id] == value) return true;
    values_[id] = value;
    // Applied before it is told, so observers find the engine already changed.
    apply_option(id);
    tell({ReceiverChange::option, static_cast<int32_t>(id)});
    return true;
}

bool Receiver::set_text(Option id, const std::string& text) {
    if (option_row(id).kind != OptionKind::text) return false;
    std::string& held = values_.text[static_cast<size_t>(id)];
    if (held == text) return true;
    // Stored before relink(), which reads the port and the address from values_.
    held = text;
    if (radio_row(id)) relink();
    tell({ReceiverChange::option, static_cast<int32_t>(id)});
    return true;
}

// Works through set() and set_text(), so observers hear of the changes one at a time while the
// rest are still to come. Without with_text the text rows keep what they hold.
void Receiver::apply(const ReceiverValues& v, bool with_text) {
    // Levels and choices first, so a stage switched on starts with its own
    // settings; the filter's bars (never crossing the SSB pair on the way),
    // boxes and button next; notches; the switches last.
    for (const OptionRow& r : option_rows()) {
        if (r.kind == OptionKind::number && !filter_panel_row(r.id)) set(r.id, v[r.id]);
        if (r.kind == OptionKind::choice && r.id != Option::filter) set(r.id, v[r.id]);
    }
    set(Option::cw_width, v[Option::cw_width]);
    const int32_t low = v[Option::ssb_low];
    const int32_t high = v[Option::ssb_high];
    // A pair the wrong way round is left out whole, and both bars stay where they are.
    if (low <= high) {
        // From 300 and 800 to 1000 and 2400, the new low is above the old high, so the high bar
        // moves first. From 2000 and 2800 to 300 and 1000 the low bar goes first, and the high bar
        // then has room to come down.
        if (low > bar(ControlBar::ssb_high)) {
            set(Option::ssb_high, high);
            set(Option::ssb_low, low);
        } else {
            set(Option::ssb_low, low);
            set(Option::ssb_high, high);
        }
    }
    set(Option::pitch, v[Option::pitch]);
    set(Option::averaging, v[Option::averaging]);
    set(Option::filter, v[Option::filter]);
    // Equal lists are left alone. Otherwise the old notches are toggled off from the front;
    // toggle_notch() refreshes values_.notches after each, so front() is the next one left.
    if (v.notches != values_.notches) {
        while (!values_.notches.empty()) toggle_notch(values_.notches.front());
        for (const int32_t hz : v.notches) add_notch(hz);
    }
    for (const OptionRow& r : option_rows()) {
        if (r.kind == OptionKind::toggle) set(r.id, v[r.id]);
        if (with_text && r.kind == OptionKind::text) set_text(r.id, v.text[static_cast<size_t>(r.id)]);
    }
}

// The control's writes to the panel are told while it is still at work, and an observer may call
// back into the model. With panel_depth_ above zero, such a nested call skips its sync; the
// outermost action does it once the panel has settled.
void Receiver::press_filter(int32_t index) {
    ++panel_depth_;
    // follow_radio_mode() comes here without set()'s range check, hence the clamp.
    values_[Option::filter] = std::clamp<int32_t>(index, 0, option_row(Option::filter).max);
    const FilterChoiceOf f = filter_choice(index);
    // Kept apart for CW and SSB, manual widths included, so follow_radio_mode() can return to the
    // filter last used in that mode. Bypass changes neither.
    if (f.kind == FilterChoiceOf::cw_preset || f.kind == FilterChoiceOf::cw_manual) last_cw_filter_ = values_[Option::filter];
    if (f.kind == FilterChoiceOf::ssb_preset || f.kind == FilterChoiceOf::ssb_manual) {
        last_ssb_filter_ = values_[Option::filter];
    }
    switch (f.kind) {
        case FilterChoiceOf::cw_preset: control_->cw_preset(f.value); break;
        case FilterChoiceOf::ssb_preset: control_->ssb_preset(f.value); break;
        case FilterChoiceOf::cw_manual: control_->enter_cw_manual(); break;
        case FilterChoiceOf::ssb_manual: control_->enter_ssb_manual(); break;
        case FilterChoiceOf::bypass: control_->bypass(); break;
    }
    --panel_depth_;
    // Told on a repeated press of the same button too, unlike the rows that set() compares first.
    tell({ReceiverChange::option, static_cast<int32_t>(Option::filter)});
    sync_from_panel();
}

void Receiver::move_bar(ControlBar which, int32_t position) {
    ++panel_depth_;
    view_->user_move_bar(which, position);
    --panel_depth_;
    // Told without comparing, so an observer showing its own copy of the bar can correct it even
    // if the panel did not take the move.
    tell({ReceiverChange::bar, static_cast<int32_t>(which)});
    sync_from_panel();
}

void Receiver::edit_box(ControlBox which, const std::string& text) {
    ++panel_depth_;
    view_->user_edit_box(which, text);
    --panel_depth_;
    tell({ReceiverChange::box, static_cast<int32_t>(which)});
    sync_from_panel();
}

// Has no change of its own to tell: what the control writes is told by ModelControlView, and the
// values that follow by the sync.
void Receiver::click_tune(int32_t x) {
    ++panel_depth_;
    control_->click_tune(x);
    --panel_depth_;
    sync_from_panel();
}

const std::string& Receiver::label(ControlLabel which) const { return view_->label(which); }
int32_t Receiver::bar(ControlBar which) const { return view_->bar_position(which); }
std::string Receiver::box(ControlBox which) const { return view_->box_text(which); }

// The notch list is the authority and values_.notches a copy taken after each change. If the list
// refuses, the copy stays and nobody is told. The change carries no frequency, so observers read
// the whole list again.
bool Receiver::toggle_notch(int32_t hz) {
    if (!notch_list_->toggle(hz)) return false;
    values_.notches = notch_list_->hz();
    tell({ReceiverChange::notches, 0});
    return true;
}

bool Receiver::add_notch(int32_t hz) {
    if (!notch_list_->add(hz)) return false;
    values_.notches = notch_list_->hz();
    tell({ReceiverChange::notches, 0});
    return true;
}

bool Receiver::acts_now(Option id) const { return acts_in_filter(option_row(id), values_[Option::filter]); }

// Numbers count upwards and are not handed out again, so a late forget() cannot remove somebody
// else's observer; an unknown number removes nothing.
int Receiver::observe(Observer observer) {
    observers_.emplace_back(next_observer_, std::move(observer));
    return next_observer_++;
}

void Receiver::forget(int id) {
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](const auto& o) { return o.first == id; }),
                     observers_.end());
}

void Receiver::tell(ReceiverChange change) {
    // A copy: an observer may add or remove observers.
    const auto observers = observers_;
    // An observer removed during the round still hears this change, and one added hears the next,
    // so whatever a callback uses must outlive the round.
    for (const auto& [id, observer] : observers) observer(change);
}

// The filter panel's bars and boxes as values of the model.
void Receiver::sync_from_panel() {
    if (panel_depth_ > 0) return;
    const struct {
        Option id;
        int32_t now;
    } panel[] = {
        {Option::cw_width, view_->bar_position(ControlBar::cw)},
        {Option::ssb_low, view_->bar_position(ControlBar::ssb_low)},
        {Option::ssb_high, view_->bar_position(ControlBar::ssb_high)},
        {Option::pitch, read_leading_int(view_->box_text(ControlBox::pitch))},
        {Option::averaging, read_leading_int(view_->box_text(ControlBox::avg))},
    };
    // Written straight into values_: going through set() would send the values back to the panel
    // as a new user action.
    for (const auto& p : panel) {
        if (values_[p.id] == p.now) continue;
        values_[p.id] = p.now;
        tell({ReceiverChange::option, static_cast<int32_t>(p.id)});
    }
}

void Receiver::list_devices(AudioView& view) { list_audio_devices(engine_->audio, view); }

void Receiver::start(AudioView& view) {
    // No callback runs while stopped: the block size of the coming stream can change.
    if (!engine_->state.running.load()) prepare_blocks(engine_->path, engine_->audio.low_latency);
    start_audio(engine_->audio, engine_->state.running, view);
}

void Receiver::stop(AudioView& view) { stop_audio(engine_->audio, engine_->state.running, view); }

void Receiver::halt() { halt_audio(engine_->audio); }

void Receiver::watch(AudioView& view) { watch_audio(engine_->audio, engine_->state.running, view); }

bool Receiver::running() const { return engine_->state.running.load(); }

std::string Receiver::stream_status() const {
    // The namespace has to be named, since inside the class the plain name finds this member,
    // which takes no arguments.
    return vortane::stream_status(engine_->audio, engine_->state.running.load(), processing_delay(engine_->path));
}

bool Receiver::clipping() const { return engine_->state.clip_flag.load() != 0; }

const std::string& Receiver::stream_note() const { return engine_->audio.jack_note; }

// Failure clears spectrum_enabled; success leaves the flag as it is, so this call does not switch
// the spectrum on.
bool Receiver::prepare_spectrum() {
    if (spectrum_init(engine_->path.spectrum)) return true;
    engine_->path.spectrum_enabled = false;
    return false;
}

// Null means there was no picture to fetch. The picture stays in the engine, so the pointer is
// borrowed and has to be taken anew after another fetch.
const SpectrumPicture* Receiver::fetch_picture() {
    if (!engine_->path.pictures.fetch()) return nullptr;
    return &engine_->path.pictures.front();
}

namespace {
constexpr int32_t kRefinePolls = 100;  // polls a click waits for the tracker (2 s at 20 ms)
constexpr int32_t kDialPolls = 20;     // polls a retune waits to show on the dial (2 s at 100 ms)
constexpr double kTrackRetuneHz = 2.0;  // Track moving the radio: smaller offsets are left alone
bool cw_mode(const ProcessingState& state) { return is_cw_mode(state.filter_mode.load()); }
}  // namespace

// Belongs after the click has set the pitch, since the pitch read here is the one poll_cw() waits
// for the tracker to search around. Without a CW filter or with Track off there is nothing to hold
// back.
void Receiver::clicked_for_track() {
    if (!cw_mode(engine_->state) || !on(Option::track)) return;
    clicked_pitch_ = engine_->state.cw_pitch.load();
    refine_polls_ = 0;
    refining_ = true;
}

// Call at a steady pace, as the waits are counted in polls, not in time. A waiting zero-beat goes
// first, then Track, then the decoder's text.
Receiver::CwNews Receiver::poll_cw() {
    // Success reports itself inside try_zero_beat(), so only failed tries are counted here, and
    // the hundredth gives up. The first try, made by zero_beat() itself, is not counted.
    if (zero_beat_pending_ && !try_zero_beat() && ++zero_beat_polls_ >= kRefinePolls) {
        finish_zero_beat("Zero-beat: no tone near the pitch");
    }
    CwNews news;
    CwTaps& taps = engine_->path.cw;
    const ProcessingState& state = engine_->state;
    const ToneEstimate tone = taps.tracker.estimate();
    // After a click, a lock still held from before it would pull the pitch
    // back: follow only once the tracker has searched around the new pitch.
    if (refining_ && (tone.search_pitch == clicked_pitch_ || ++refine_polls_ >= kRefinePolls)) refining_ = false;
    // A trusted tone moves either the radio or the pitch. When the radio is the one to move but no
    // retune is due, the pitch stays put as well, or the two would chase each other.
    if (on(Option::track)) {
        if (tone.trusted && !refining_ && track_moves_radio()) {
            // The radio follows the tone, one retune at a time: each waits
            // until the tracker has heard the radio as retuned.
            const auto dial = dial_for_tone(radio_status_.mode, radio_status_.dial_hz, tone.hz, state.cw_pitch.load());
            // With the pitch at 600, a tone at 601.5 Hz is left alone and one at 602 Hz retunes.
            // While an earlier retune is still awaited, tracker_current() is false and no second
            // one is sent.
            if (tracker_current() && dial && std::abs(tone.hz - state.cw_pitch.load()) >= kTrackRetuneHz) {
                retune_radio(*dial);
            }
        } else if (tone.trusted && !refining_) {
            // Moves the pitch to the tone through the panel, as a user would, so the sync has to
            // carry the new pitch into values_.
            ++panel_depth_;
            follow_tone(*control_, *view_, state, tone.hz);
            --panel_depth_;
            sync_from_panel();
        }
        news.tone_shown = tone.trusted && cw_mode(state);
        // Filled in for an untrusted tone too, so it means something only with tone_shown. The
        // pitch is loaded again, after any follow above, so this is the offset still left.
        news.offset_hz = tone.hz - state.cw_pitch.load();
    }
    if (on(Option::decode)) {
        // Takes all characters waiting, in order, so a slow caller gets them late rather than one
        // per poll. With Decode off, the text and the speed in the news stay as constructed.
        char c = 0;
        while (taps.decoder.take(c)) news.decoded.push_back(c);
        news.wpm = taps.decoder.wpm();
    }
    return news;
}

Recorder& Receiver::recorder() { return engine_->recorder; }

// The link the radio rows ask for; connects only when that changed.
void Receiver::relink() {
    // Built afresh from values_ and compared whole with the present target, so a working link is
    // not dropped when a row changes that the chosen kind does not use, such as the speed under
    // rigctld.
    RadioTarget target;
    radio_problem_.clear();
    switch (values_[Option::radio]) {
        case 1:
            target.kind = RadioTarget::direct;
            target.model = values_[Option::rig_model];
            target.port = text(Option::rig_port);
            target.speed = values_[Option::rig_speed];
            break;
        case 2: {
            target.kind = RadioTarget::rigctld;
            const std::string& address = text(Option::rigctld);
            // An empty address is no error: the target keeps the values it was constructed with.
            if (!address.empty()) {
                if (const std::string why = read_rigctld_address(address, target); !why.empty()) {
                    radio_problem_ = "Radio: rigctld address '" + address + "': " + why;
                    // The kind is already set to rigctld, so the target is emptied to keep the
                    // link from trying a half-read address. poll_radio() shows the reason instead.
                    target = {};
                }
            }
            break;
        }
        default: break;
    }
    if (target != radio_->target()) radio_->connect(target);
    // The tracker listens while a radio is chosen. Once a zero-beat has been asked for, it goes on
    // listening even after the radio is taken away.
    engine_->path.cw.listen = target.kind != RadioTarget::none || zero_beat_asked_;
    poll_radio();
}

void Receiver::poll_radio() {
    RadioStatus now = radio_->status();
    // An address that could not be read outranks the link's own status, which knows nothing of it.
    if (!radio_problem_.empty()) {
        now.state = RadioState::failed;
        now.message = radio_problem_;
    }
    // The wait ends when the dial shows the frequency asked for, when the link is lost, or at the
    // twentieth poll. The count stands last because || stops early: it rises only while the first
    // two are false.
    if (awaiting_dial_ && (now.dial_hz == asked_dial_ || now.state != RadioState::connected ||
                           ++dial_polls_ >= kDialPolls)) {
        // The dial moved (or never will): the tone the tracker followed moved
        // with it, so it searches afresh.
        awaiting_dial_ = false;
        // Asks for a new search. tracker_current() stays false until the tracker's restarted count
        // has caught up with this one.
        engine_->path.cw.restarts.fetch_add(1, std::memory_order_relaxed);
    }
    if (now == radio_status_) return;
    // Stored first, as follow_radio_mode() and the accessors an observer may call read it from
    // here.
    radio_status_ = now;
    tell({ReceiverChange::radio, 0});
    follow_radio_mode();
}

// With Follow on, a change of the radio's mode picks the filter for it.
void Receiver::follow_radio_mode() {
    // Forgetting the mode while Follow is off or the link is down makes the next connection count
    // as a change, so the filter is picked again then.
    if (!on(Option::follow_radio) || !radio_connected()) {
        followed_mode_ = RadioMode::none;
        return;
    }
    const RadioMode mode = radio_status_.mode;
    // Acts on a change alone, so a filter the user picks by hand stays for as long as the radio
    // keeps its mode. Going from CW to a data mode and back counts as two changes and presses the
    // last CW filter again.
    if (mode == followed_mode_) return;
    followed_mode_ = mode;
    switch (mode) {
        case RadioMode::cw:
        case RadioMode::cw_r: press_filter(last_cw_filter_); break;
        case RadioMode::usb:
        case RadioMode::lsb: press_filter(last_ssb_filter_); break;
        case RadioMode::am:
        case RadioMode::fm: press_filter(*filter_index("bypass")); break;
        default: break;  // data and other modes: the filter stays as the user set it
    }
}

void Receiver::retune_radio(int64_t dial_hz) {
    // If the link does not take the frequency, no wait begins. Otherwise awaiting_dial_ keeps
    // Track and zero-beat off the old tone until poll_radio() sees the dial move or gives up.
    if (!radio_->set_dial(dial_hz)) return;
    awaiting_dial_ = true;
    asked_dial_ = dial_hz;
    dial_polls_ = 0;
}

void Receiver::finish_zero_beat(std::string note) {
    // Cleared before telling, so an observer may ask for another zero-beat at once. Success,
    // refusal and running out of time all end here.
    zero_beat_pending_ = false;
    zero_beat_note_ = std::move(note);
    tell({ReceiverChange::zero_beat, 0});
}

void Receiver::zero_beat() {
    if (!cw_mode(engine_->state)) {
        finish_zero_beat("Zero-beat works with the CW filters");
        return;
    }
    // Matters only with a radio connected; without one the pitch is moved and no sideband is
    // needed.
    if (radio_connected() && audio_to_rf_sign(radio_status_.mode) == 0) {
        finish_zero_beat(std::string("Zero-beat: the radio's mode ") + radio_mode_name(radio_status_.mode) +
                         " has no sideband to tune");
        return;
    }
    CwTaps& taps = engine_->path.cw;
    if (!taps.listen.load()) {
        // The tracker was not listening: whatever it published is old.
        taps.listen = true;
        // Puts restarts ahead of restarted, so the try below fails and poll_cw() repeats it once
        // the tracker has begun afresh.
        taps.restarts.fetch_add(1, std::memory_order_relaxed);
    }
    // Remembered for relink(), which would otherwise stop the tracker listening when no radio is
    // chosen.
    zero_beat_asked_ = true;
    zero_beat_pending_ = true;
    zero_beat_polls_ = 0;
    // With a trusted tone already at hand this finishes at once. The result can be dropped, since
    // finish_zero_beat() has reported a success and poll_cw() takes up a failure.
    try_zero_beat();
}

// Acts on the tracked tone once the tracker has heard the radio as it is
// tuned now; false while it has not.
bool Receiver::tracker_current() const {
    const CwTaps& taps = engine_->path.cw;
    // Two waits in turn: for the dial to show the retune, then for the tracker to take up the
    // restart that poll_radio() asks for. The acquire load keeps a later read of the estimate from
    // moving ahead of this test.
    return !awaiting_dial_ && taps.restarted.load(std::memory_order_acquire) == taps.restarts.load();
}

bool Receiver::track_moves_radio() const {
    // When one of the three fails, poll_cw() lets the pitch follow the tone instead.
    return value(Option::track_moves) == 1 && radio_connected() && audio_to_rf_sign(radio_status_.mode) != 0;
}

// False means not yet, and the request stays pending; true means the outcome has already been
// told.
bool Receiver::try_zero_beat() {
    const CwTaps& taps = engine_->path.cw;
    if (!tracker_current()) return false;
    const ToneEstimate tone = taps.tracker.estimate();
    if (!tone.trusted) return false;
    const int32_t pitch = engine_->state.cw_pitch.load();
    char offset[32];
    // Written before anything moves, so the note gives the offset as found: a tone at 612.4 Hz
    // with the pitch at 600 reads "+12 Hz".
    std::snprintf(offset, sizeof offset, "%+.0f Hz", tone.hz - pitch);
    if (radio_connected()) {
        const auto dial = dial_for_tone(radio_status_.mode, radio_status_.dial_hz, tone.hz, pitch);
        // No fallback to the pitch while a radio is connected: the request waits for a usable dial
        // until poll_cw() gives up.
        if (!dial) return false;
        retune_radio(*dial);
        finish_zero_beat(std::string("Zero-beat: radio retuned, the tone was ") + offset);
        return true;
    }
    ++panel_depth_;
    follow_tone(*control_, *view_, engine_->state, tone.hz);
    --panel_depth_;
    sync_from_panel();
    finish_zero_beat(std::string("Zero-beat: pitch moved ") + offset);
    return true;
}

bool Receiver::retune_click(int32_t x) {
    if (!radio_connected()) return false;
    // The position counts steps of 10 Hz, so a click at 65 asks for the tone at 650 Hz to be
    // brought to the pitch. False tells the caller that the radio was not moved.
    const auto dial = dial_for_tone(radio_status_.mode, radio_status_.dial_hz, x * 10.0, engine_->state.cw_pitch.load());
    if (!dial) return false;
    retune_radio(*dial);
    return true;
}

// Carries one row from values_ to the engine, so the new value must be stored before the call.
// Rows with a setter or a stage are finished in the first two tests; the switch is for those that
// need a step of their own.
void Receiver::apply_option(Option id) {
    const OptionRow& row = option_row(id);
    const int32_t v = values_[id];
    Engine& e = *engine_;
    if (row.set_stage != nullptr) {
        row.set_stage(e.path.stages, v);
        return;
    }
    if (row.kind == OptionKind::toggle && row.stage != StageId::count) {
        e.path.stages.set_enabled(row.stage, v != 0);
        // Hides or shows the notches without touching values_.notches, so the list is still there
        // when Notch is switched on again.
        if (id == Option::notch) notch_list_->set_shown(v != 0);
        return;
    }
    switch (id) {
        case Option::sharp: control_->set_sharp(v != 0); break;
        case Option::low_latency:
            e.audio.low_latency = v != 0;
            // Minimum phase counts only together with low latency, so it is worked out from both
            // rows whenever either changes. With min_phase on and low_latency off the control gets
            // false, yet the row keeps its value and acts again later. The block size changes no
            // earlier than a start() from standstill.
            control_->set_min_phase(on(Option::low_latency) && on(Option::min_phase));
            // NR2's shorter frame halves its delay (at once, at its next frame).
            e.path.stages.nr2().set_short_frames(v != 0);
            break;
        case Option::min_phase: control_->set_min_phase(on(Option::low_latency) && on(Option::min_phase)); break;
        case Option::spectrum_db: e.path.spectrum_db = v != 0; break;
        case Option::track:
            e.path.cw.track = v != 0;
            // Switching Track either way drops the wait left by an earlier click.
            refining_ = false;
            break;
        case Option::decode: e.path.cw.decode = v != 0; break;
        case Option::input_channel: e.path.input_channel = v == 0 ? kLeftChannel : kRightChannel; break;
        case Option::radio:
        case Option::rig_model:
        case Option::rig_speed: relink(); break;
        case Option::follow_radio:
            // Cleared first, so switching Follow on takes the radio's present mode as a change and
            // picks the filter at once.
            followed_mode_ = RadioMode::none;
            follow_radio_mode();
            break;
        case Option::band_view: band_->set_on(v != 0); break;
        case Option::band_average: band_->set_time_constant_ms(v); break;
        default: break;  // held for its views (recorder choices)
    }
}

}  // namespace vortane
