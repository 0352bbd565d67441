// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include "app/band_view.h"
#include "app/band_view_host.h"
#include "app/cw_listen_row.h"
#include "app/device_in_use.h"
#include "app/dsp_panel.h"
#include "app/edit_line.h"
#include "app/input_record_panel.h"
#include "app/filter_buttons.h"
#include "app/make_widget.h"
#include "app/enter_key_press.h"
#include "app/message_box.h"
#include "app/pitch_box_guard.h"
#include "app/midi_panel.h"
#include "app/profiles_panel.h"
#include "app/radio_panel.h"
#include "app/shortcuts.h"
#include "app/slider_readouts.h"
#include "app/spectrum_box.h"
#include "app/window_fonts.h"
#include "app/window_icon.h"
#include "app/window_palette.h"
#include "app/window_views.h"
#include "spectrum/spectrum_picture.h"

using namespace vortane;

// Builds the main window and links its controls to the receiver model. A user's action goes from a
// signal to a small handler, which passes it to receiver_; the model reports what changed, and
// show_change brings the labels, bars, boxes and filter mark into line. Two timers do the rest:
// one fetches spectrum pictures, the other watches the stream and puts the status line together.
// The constructor's order matters, since panels need the controls, the tab order needs the panels,
// and the timers' handlers need everything.
TForm1* Form1 = nullptr;

namespace {

constexpr int kClientWidth = 663;
constexpr int kOriginalBottom = 553;  // where the original controls end
// The gap of 560 - 553 = 7 pixels is used again between the panels further down, as kDspPanelTop -
// kOriginalBottom.
constexpr int kDspPanelTop = 560;     // below them
constexpr int kDspPanelHeight = DspPanel::kHeight;
// 560 + 144 + 8 = 712, the height the window has while it is being built; the constructor sets a
// larger one once the lower panels are placed.
constexpr int kClientHeight = kDspPanelTop + kDspPanelHeight + 8;
constexpr int kSpectrumPollMs = 20;
constexpr int kStreamWatchMs = 100;   // a stream that died is noticed well within half a second
constexpr unsigned long kAudioSettleMs = 100;
constexpr int kComboRowHeight = 16;
// The marked filter button: white on dark blue, in the same place and size.
constexpr const char* kMarkedButtonStyle =
    "QPushButton:checked { background-color: #1f4e8c; color: white; border: 1px solid #0b2a55; "
    "border-radius: 2px; }";


QGroupBox* make_group(QWidget* parent, const char* name, int left, int top, int width, int height,
                      const char* caption, FontTag font) {
    auto* g = make_widget<QGroupBox>(parent, name, left, top, width, height);
    g->setTitle(QString::fromLatin1(caption));
    apply_font(g, font);
    return g;
}

QPushButton* make_button(QWidget* parent, const char* name, int left, int top, int width,
                         int height, const char* caption) {
    auto* b = make_widget<QPushButton>(parent, name, left, top, width, height);
    b->setText(QString::fromLatin1(caption));
    b->setAutoDefault(false);
    press_on_enter(b);
    apply_font(b, FontTag::f2);
    return b;
}

// Labels size themselves to their text: only the place is fixed.
QLabel* make_label(QWidget* parent, const char* name, int left, int top, const char* caption,
                   FontTag font) {
    auto* l = make_widget<QLabel>(parent, name, left, top, 0, 0);
    l->setText(QString::fromLatin1(caption));
    apply_font(l, font);
    // Comes after text and font, because both decide the size; the label was made with no width or
    // height.
    l->adjustSize();
    return l;
}

QSlider* make_bar(QWidget* parent, const char* name, int left, int top, int width, int height,
                  int minimum, int maximum, int position) {
    auto* s = make_widget<QSlider>(parent, name, left, top, width, height);
    s->setOrientation(Qt::Horizontal);
    s->setTickPosition(QSlider::NoTicks);
    // The range goes in before the position: setValue clips to the range in force, and a new
    // slider's 0 to 99 would turn a start value of 500 into 99.
    s->setRange(minimum, maximum);
    s->setValue(position);
    s->setSingleStep(1);
    s->setPageStep(2);
    return s;
}

QComboBox* make_combo(QWidget* parent, const char* name, int left, int top, int width, int height,
                      const QStringList& items, int selected) {
    auto* c = make_widget<QComboBox>(parent, name, left, top, width, height);
    c->setEditable(true);
    // The combo box takes ownership of the field. wire_events casts lineEdit() back to EditLine,
    // so a combo box wired there has to be made with this type.
    c->setLineEdit(new EditLine(c));
    // Typed text that is not in the list is used as a value but not added as a new row when Enter
    // is pressed.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    for (int i = 0; i < c->count(); ++i) {
        // Needs the items in place, since the row height is stored with each of them.
        c->setItemData(i, QSize(0, kComboRowHeight), Qt::SizeHintRole);
    }
    // Typed text that starts a list item is completed to it.
    if (c->completer() == nullptr) c->setCompleter(new QCompleter(c->model(), c));
    c->completer()->setCompletionMode(QCompleter::InlineCompletion);
    c->setCurrentIndex(selected);
    return c;
}

QListWidget* make_device_list(QWidget* parent, const char* name, int left, int top, int width,
                              int height) {
    auto* l = make_widget<QListWidget>(parent, name, left, top, width, height);
    // At most one row can be selected, which lets the selection handlers take the first selected
    // row as the device.
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    apply_font(l, FontTag::f7);
    return l;
}

}  // namespace

// Construction runs in one fixed sequence: original controls, then the panels from top to bottom,
// tab order and shortcuts, signals, the first display of the model's state, and last the timers.
// The receiver is held by reference and has to outlive the window, whose destructor still calls
// it.
TForm1::TForm1(Receiver& receiver) : QWidget(nullptr), receiver_(receiver) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vortane - Orlesk"));
    setFixedSize(kClientWidth, kClientHeight);
    // The fixed text colours need the light palette, also on a dark desktop.
    setPalette(window_palette());
    setWindowIcon(window_icon());
    setAutoFillBackground(true);
    setFont(window_font(FontTag::f1));

    // Has to come first: the lines below use pitch_box, spectrum_box, devices_group and the two
    // device lists.
    create_controls();

    audio_view_ = std::make_unique<WindowAudioView>(*this);
    pitch_guard_ = new PitchBoxGuard(pitch_box);
    dsp_panel = new DspPanel(this, receiver_);
    dsp_panel->setGeometry(8, kDspPanelTop, 649, kDspPanelHeight);
    connect(dsp_panel, &DspPanel::spectrum_db_changed, spectrum_box, &SpectrumBox::set_scale_labels);
    cw_row = new CwListenRow(dsp_panel, receiver_);
    add_slider_readouts(dsp_panel);
    add_device_in_use_line(devices_group, input_list, output_list);
    // Below the DSP panel, wherever that ends; the window grows to hold it.
    input_panel_ = new InputRecordPanel(this, receiver_);
    // Uses the panel's actual height, not the constant, because the CW row and the slider readouts
    // were added to it in between. With an unchanged 144 the result is 560 + 144 + 7 = 711.
    const int panel_top = dsp_panel->y() + dsp_panel->height() + kDspPanelTop - kOriginalBottom;
    input_panel_->setGeometry(8, panel_top, 649, InputRecordPanel::kHeight);
    // Each further panel starts from the top and height of the one before, so a change of height
    // moves everything below it. From 711 this gives 711 + 52 + 7 = 770.
    const int profiles_top = panel_top + InputRecordPanel::kHeight + kDspPanelTop - kOriginalBottom;
    profiles_panel = new ProfilesPanel(this, receiver_, profiles_file_path());
    profiles_panel->setGeometry(8, profiles_top, 649, ProfilesPanel::kHeight);
    const int midi_top = profiles_top + ProfilesPanel::kHeight + kDspPanelTop - kOriginalBottom;
    midi_panel = new MidiPanel(this, receiver_, midi_file_path());
    midi_panel->setGeometry(8, midi_top, 649, MidiPanel::kHeight);
    const int radio_top = midi_top + MidiPanel::kHeight + 7;
    radio_panel = new RadioPanel(this, receiver_);
    radio_panel->setGeometry(8, radio_top, 649, RadioPanel::kHeight);
    // The final size, 8 pixels below the last panel. It has to be set before the window is
    // centred.
    setFixedSize(kClientWidth, radio_top + RadioPanel::kHeight + 8);
    // A click in the band view is handled like one on the spectrum at the same x. No modifiers are
    // passed, so Shift+click does not retune the radio from there.
    band_view_ = new BandViewHost(*this, receiver_, [this](Qt::MouseButton button, int x) {
        PaintBox1MouseDown(button, Qt::NoModifier, x, 0);
    });
    connect(cw_row, &CwListenRow::decoded, band_view_->view(), &BandView::add_decoded);
    // The decoded text goes beside a recording, as NAME.txt.
    connect(input_panel_, &InputRecordPanel::saved, band_view_->view(), [this](const QString& recording) {
        BandView* view = band_view_->view();
        // Nothing is written when no text was decoded. The ending is cut at the last dot, so
        // /data/rx.flac gives /data/rx.txt.
        if (view->has_decoded()) view->save_decoded(recording.left(recording.lastIndexOf(QLatin1Char('.'))) + ".txt");
    });
    set_tab_order();
    add_shortcuts(*this);

    // Wired only now: nothing runs while the controls take their values.
    wire_events();

    // Without a screen the window is left where it is. The available area leaves out space the
    // desktop reserves, such as a task bar.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }

    // Runs after the wiring, so a device row that gets selected while the lists are filled reaches
    // the model through the selection handlers.
    FormCreate();

    // The timers are made last because their handlers use cw_row, band_view_ and the panels
    // without checking that they exist.
    spectrum_timer_ = new QTimer(this);
    spectrum_timer_->setObjectName(QStringLiteral("SpectrumPoll"));
    connect(spectrum_timer_, &QTimer::timeout, this, &TForm1::poll_spectrum);
    spectrum_timer_->start(kSpectrumPollMs);
    stream_timer_ = new QTimer(this);
    stream_timer_->setObjectName(QStringLiteral("StreamWatch"));
    connect(stream_timer_, &QTimer::timeout, this, &TForm1::watch_stream);
    stream_timer_->start(kStreamWatchMs);
}

TForm1::~TForm1() {
    // The observer's lambda holds this window's pointer, so the receiver must not call it once the
    // window is going.
    receiver_.forget(observer_);
    // Taking the window down moves the focus, and a combo box that loses it
    // may announce a pick; no handler may run once the members are going.
    for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

// Makes the widgets at fixed places, in pixels relative to their parent. Apart from the About
// button no signal is connected here, so the starting values set along the way call no handler.
void TForm1::create_controls() {
    spectrum_box = make_widget<SpectrumBox>(this, "PaintBox1", 8, 104, kPictureWidth, kPictureHeight);

    stream_group = make_group(this, "GroupBox1", 72, 496, 585, 57, "", FontTag::f1);
    start_button = make_button(stream_group, "Button1", 24, 16, 81, 33, "Start");
    stop_button = make_button(stream_group, "Button2", 136, 16, 81, 33, "Stop");
    exit_button = make_button(stream_group, "Button3", 464, 16, 81, 33, "Exit");
    // The last row of the table is Bypass, which belongs to the stream group; the loop further
    // down makes the filter group's buttons.
    make_filter_button(kFilterButtons.back());

    devices_group = make_group(this, "GroupBox2", 8, 8, 513, 89, "", FontTag::f1);
    input_label = make_label(devices_group, "Label1", 16, 16, "Audio Input", FontTag::f6);
    output_label = make_label(devices_group, "Label2", 16, 48, "Audio Output", FontTag::f6);
    input_list = make_device_list(devices_group, "list_input", 128, 16, 353, 25);
    output_list = make_device_list(devices_group, "list_output", 128, 48, 353, 25);

    filters_group = make_group(this, "GroupBox3", 8, 216, 649, 121, " Filters ", FontTag::f3);
    for (const FilterButton& row : kFilterButtons) {
        // Compares member pointers, not widgets: a row belongs here if it names filters_group as
        // its parent, which leaves out Bypass.
        if (row.parent == &TForm1::filters_group) make_filter_button(row);
    }

    mode_group = make_group(this, "GroupBox5", 528, 104, 129, 49, "Filter Mode", FontTag::f3);
    mode_label = make_label(mode_group, "Label6", 16, 24, "CW", FontTag::f4);

    cw_manual_group = make_group(this, "GroupBox4", 8, 344, 513, 65, " CW Manual Filter Bandwidth ",
                           FontTag::f3);
    // The zeros hold the place until show_filter_panel puts in the model's text and fits the label
    // to it.
    cw_width_readout = make_label(cw_manual_group, "Label4", 440, 32, "0000", FontTag::f5);
    cw_width_label = make_label(cw_manual_group, "Label7", 16, 32, "Width", FontTag::f3);
    cw_width_bar = make_bar(cw_manual_group, "tb_cw", 72, 32, 353, 25, kCwBarRange.min, kCwBarRange.max, 500);

    ssb_manual_group = make_group(this, "GroupBox6", 8, 416, 649, 73, " SSB Manual Filter Bandwidth ",
                           FontTag::f3);
    ssb_low_label = make_label(ssb_manual_group, "Label8", 16, 32, "Min", FontTag::f3);
    ssb_high_label = make_label(ssb_manual_group, "Label9", 344, 32, "Max", FontTag::f3);
    ssb_low_readout = make_label(ssb_manual_group, "Label10", 264, 32, "0000", FontTag::f5);
    ssb_high_readout = make_label(ssb_manual_group, "Label11", 584, 32, "0000", FontTag::f5);
    ssb_low_bar = make_bar(ssb_manual_group, "tb_ssb_1", 48, 32, 209, 25, kSsbLowBarRange.min,
                        kSsbLowBarRange.max, 300);
    ssb_high_bar = make_bar(ssb_manual_group, "tb_ssb_2", 384, 32, 193, 25, kSsbHighBarRange.min,
                        kSsbHighBarRange.max, 3000);

    pitch_group = make_group(this, "GroupBox7", 528, 344, 129, 65, "CW Pitch", FontTag::f3);
    // The last argument is an index, not a value: 2 selects "600".
    pitch_box = make_combo(pitch_group, "cb_pitch", 24, 24, 73, 24,
                          {"500", "550", "600", "650", "700", "750", "800", "850", "900"}, 2);
    apply_font(pitch_box, FontTag::f3);

    averaging_group = make_group(this, "GroupBox9", 528, 160, 129, 57, "Spectrum Avg", FontTag::f3);
    // No font of its own: takes the group's.
    averaging_box = make_combo(averaging_group, "cb_avg", 24, 24, 65, 24, {"1", "2", "4", "8", "12", "16", "20"},
                        3);

    on_off_indicator = make_widget<QLabel>(this, "p_on_off", 8, 504, 57, 49);
    on_off_indicator->setText(QStringLiteral("OFF"));
    on_off_indicator->setFrameStyle(QFrame::Panel | QFrame::Raised);
    on_off_indicator->setLineWidth(1);
    on_off_indicator->setAlignment(Qt::AlignCenter);
    on_off_indicator->setAutoFillBackground(true);
    apply_font(on_off_indicator, FontTag::f8);

    title_group = make_group(this, "GroupBox8", 528, 8, 129, 89, "", FontTag::f1);
    title_label = make_label(title_group, "Label3", 16, 24, "Vortane", FontTag::f9);
    date_label = make_label(title_group, "Label5", 24, 56, "Autumn 2021", FontTag::f10);
    // In the free corner of the title area: the program's version.
    auto* about = make_widget<QPushButton>(title_group, "b_about", 100, 60, 20, 20);
    about->setText(QStringLiteral("?"));
    about->setToolTip(QStringLiteral("About Vortane"));
    // Also keeps a click on it from taking the focus away from the control in use.
    about->setFocusPolicy(Qt::NoFocus);  // not in the keyboard order of the original controls
    connect(about, &QPushButton::clicked, this, [this] {
        show_message_box(QStringLiteral("Vortane " VORTANE_VERSION "\n\nA band-pass audio filter for CW and SSB "
                                        "reception, with a live spectrum."));
    });
}

// A filter button from its table row. It is checkable so that the button of
// the filter in use stays marked; mark_filter keeps one marked. (A
// QButtonGroup would do that too, but Tab would then skip the unmarked ones.)
void TForm1::make_filter_button(const FilterButton& row) {
    // Reads the parent group through the row's member pointer, so that group has to exist before
    // its buttons are made. The finished button is stored through the row's other pointer, which
    // is how the rest of the window finds it.
    QPushButton* b = make_button(this->*row.parent, row.object_name, row.left, row.top, row.width, 33, row.caption);
    b->setCheckable(true);
    b->setStyleSheet(QString::fromLatin1(kMarkedButtonStyle));
    this->*row.member = b;
}

// Clicking the button already in use makes Qt uncheck it; this sets it again, so a filter stays
// marked. setChecked does not raise clicked, so no filter handler runs from here. A null pointer
// would clear every mark.
void TForm1::mark_filter(QPushButton* pressed) {
    for (const FilterButton& row : kFilterButtons) {
        QPushButton* b = this->*row.member;
        b->setChecked(b == pressed);
    }
}

// The view points at text in the constant table and stays valid. It is empty when no button is
// marked.
std::string_view TForm1::filter_in_use() const {
    for (const FilterButton& row : kFilterButtons) {
        if ((this->*row.member)->isChecked()) return row.name;
    }
    return {};
}

QList<QWidget*> TForm1::kept_groups() const { return {dsp_panel, input_panel_}; }

void TForm1::set_status_note(const QString& note) { status_note_ = note; }

void TForm1::set_settings_problem(const QString& problem) { settings_problem_ = problem; }

void TForm1::set_tab_order() {
    // Group by group in the window's order, then within each group.
    const QWidget* order[] = {
        start_button,  stop_button,  exit_button,  bypass_button,  input_list, output_list, cw800_button,
        cw400_button,  cw200_button,  cw100_button,  cw50_button, ssb1600_button,    ssb2000_button,    ssb2400_button,
        ssb2800_button, ssb3200_button, cw_manual_button, ssb_manual_button, cw_width_bar,      ssb_low_bar,    ssb_high_bar,
        pitch_box, averaging_box,
    };
    // Each call places one widget after its predecessor, so the pairs have to be linked from front
    // to back.
    for (size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(const_cast<QWidget*>(order[i - 1]), const_cast<QWidget*>(order[i]));
    }
    // The DSP panel's controls follow, left to right, top to bottom (its CW
    // row last), then the input and recording group below it.
    QWidget* previous = averaging_box;
    // These three come from two objects but are handled as one row, placed between the DSP panel's
    // own controls and the recording group.
    const QList<QWidget*> cw_row_order = {cw_row->ck_track, cw_row->ck_decode, dsp_panel->ck_band_view};
    for (QWidget* w : dsp_panel->tab_order() + cw_row_order + input_panel_->tab_order() +
                          profiles_panel->tab_order() + midi_panel->tab_order() +
                          radio_panel->tab_order()) {
        setTabOrder(previous, w);
        previous = w;
    }
}

// Connects the model's reports to show_change and the controls to their handlers. Controls that
// the program also sets use signals or checks that tell a user's action from a display update.
void TForm1::wire_events() {
    observer_ = receiver_.observe([this](const ReceiverChange& change) { show_change(change); });
    // The devices picked are values of the model too (kept by name).
    connect(input_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> rows = input_list->selectedItems();
        // A cleared selection leaves the last chosen name in the model instead of replacing it
        // with an empty one.
        if (!rows.isEmpty()) receiver_.set_text(Option::input_device, rows.front()->text().toStdString());
    });
    connect(output_list, &QListWidget::itemSelectionChanged, this, [this] {
        const QList<QListWidgetItem*> rows = output_list->selectedItems();
        if (!rows.isEmpty()) receiver_.set_text(Option::output_device, rows.front()->text().toStdString());
    });

    connect(start_button, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(stop_button, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(exit_button, &QPushButton::clicked, this, &TForm1::Button3Click);
    for (const FilterButton& row : kFilterButtons) {
        QPushButton* b = this->*row.member;
        // Qt calls slots in the order they were connected, so this one comes before the row's
        // handler: a refused pitch text is put back and the mark moved before the preset runs.
        connect(b, &QPushButton::clicked, this, [this, b] {
            pitch_guard_->restore_refused();  // a preset may read the box
            mark_filter(b);
        });
        connect(b, &QPushButton::clicked, this, row.handler);
    }

    // A track bar's change event: every value change (also the nested ones
    // from a position set by the program), and the end of every user move,
    // which may end where it started and then changes no value.
    connect(cw_width_bar, &QSlider::valueChanged, this, &TForm1::tb_cwChange);
    // The release signal carries no value, which is why the handlers read the bar themselves. A
    // drag from 500 to 600 and back to 500 ends with one more call for 500.
    connect(cw_width_bar, &QSlider::sliderReleased, this, &TForm1::tb_cwChange);
    connect(ssb_low_bar, &QSlider::valueChanged, this, &TForm1::tb_ssb_1Change);
    connect(ssb_low_bar, &QSlider::sliderReleased, this, &TForm1::tb_ssb_1Change);
    connect(ssb_high_bar, &QSlider::valueChanged, this, &TForm1::tb_ssb_2Change);
    connect(ssb_high_bar, &QSlider::sliderReleased, this, &TForm1::tb_ssb_2Change);

    // A combo box's change event: every user edit, read after completion,
    // and every pick from the list.
    auto* pitch_edit = static_cast<EditLine*>(pitch_box->lineEdit());
    auto* avg_edit = static_cast<EditLine*>(averaging_box->lineEdit());
    connect(pitch_edit, &EditLine::userEdited, this, &TForm1::cb_pitchChange);
    // textActivated is raised for a user's pick and not when the program changes the index or
    // text, so showing a value does not count as an edit.
    connect(pitch_box, &QComboBox::textActivated, this, &TForm1::cb_pitchChange);
    connect(avg_edit, &EditLine::userEdited, this, &TForm1::cb_avgChange);
    connect(averaging_box, &QComboBox::textActivated, this, &TForm1::cb_avgChange);

    connect(spectrum_box, &SpectrumBox::mouseDown, this, &TForm1::PaintBox1MouseDown);
}

// Brings the window to the model's state, prepares the spectrum and fills the device lists. A
// failed spectrum is told to the user, and the start-up goes on to the devices.
void TForm1::FormCreate() {
    // The model ran the start-up (Bypass, 100..4000 Hz): show where it stands.
    show_filter_panel();
    if (!receiver_.prepare_spectrum()) {
        show_message_box(QStringLiteral(
            "The spectrum display could not be prepared (FFTW gave no buffer or plan).\n"
            "Vortane runs without the spectrum; the filters work as usual."));
    }
    receiver_.list_devices(*audio_view_);
}

// Feeds show_change the same reports the model would send, one for each label, bar and box and one
// for the filter, so the first display and later updates share one path.
void TForm1::show_filter_panel() {
    for (auto l : {ControlLabel::mode, ControlLabel::cw_width, ControlLabel::ssb_low, ControlLabel::ssb_high}) {
        show_change({ReceiverChange::label, static_cast<int32_t>(l)});
    }
    for (auto b : {ControlBar::cw, ControlBar::ssb_low, ControlBar::ssb_high}) {
        show_change({ReceiverChange::bar, static_cast<int32_t>(b)});
    }
    for (auto b : {ControlBox::pitch, ControlBox::avg}) show_change({ReceiverChange::box, static_cast<int32_t>(b)});
    show_change({ReceiverChange::option, static_cast<int32_t>(Option::filter)});
}

// Shows one reported change. Texts and positions are compared first, so an unchanged value causes
// no new layout and does not disturb the text being typed. The new value is read from the model,
// since the report says only what changed.
void TForm1::show_change(const ReceiverChange& change) {
    switch (change.kind) {
        case ReceiverChange::label: {
            QLabel* labels[] = {mode_label, cw_width_readout, ssb_low_readout, ssb_high_readout};  // by ControlLabel
            // The array follows the order of ControlLabel, so a change to that enum has to be made
            // here too.
            QLabel* l = labels[change.index];
            const QString text = QString::fromStdString(receiver_.label(static_cast<ControlLabel>(change.index)));
            if (l->text() != text) {
                l->setText(text);
                l->adjustSize();
            }
            break;
        }
        case ReceiverChange::bar: {
            QSlider* bars[] = {cw_width_bar, ssb_low_bar, ssb_high_bar};  // by ControlBar
            // Same rule for ControlBar: the index picks both the slider here and the position read
            // from the model.
            QSlider* b = bars[change.index];
            const int position = receiver_.bar(static_cast<ControlBar>(change.index));
            if (b->value() != position) {
                // The model already ran the bar's handler.
                const QSignalBlocker quiet(b);
                b->setValue(position);
            }
            break;
        }
        case ReceiverChange::box: {
            // Two boxes exist, so an index that is not the pitch box's stands for the averaging
            // box.
            QComboBox* box = change.index == static_cast<int32_t>(ControlBox::pitch) ? pitch_box : averaging_box;
            const QString text = QString::fromStdString(receiver_.box(static_cast<ControlBox>(change.index)));
            // setEditText raises none of the signals wired to the change handlers.
            if (box->currentText() != text) box->setEditText(text);
            break;
        }
        case ReceiverChange::option:
            // Other options are shown by the panels that own their controls; here just the
            // filter's mark follows the model.
            if (change.index == static_cast<int32_t>(Option::filter)) {
                const std::string_view name = filter_names()[receiver_.value(Option::filter)];
                // A filter name without a row in the table leaves the marks as they are.
                if (const FilterButton* row = filter_button_named(name)) mark_filter(this->*(row->member));
            }
            break;
        case ReceiverChange::notches:
        case ReceiverChange::radio:
        case ReceiverChange::zero_beat: break;  // shown by their own boxes
    }
}

// The button handlers below all come through here. A name the model does not know yields no index,
// and nothing happens.
void TForm1::press_filter(std::string_view name) {
    if (const auto index = filter_index(name)) receiver_.press_filter(*index);
}

void TForm1::poll_spectrum() {
    // A null picture leaves the last one on the screen. The CW row and the band view are polled
    // either way.
    if (const SpectrumPicture* picture = receiver_.fetch_picture()) spectrum_box->show_picture(*picture);
    cw_row->poll();
    band_view_->poll();
}

void TForm1::watch_stream() {
    // Comes first, so the status read below already reflects what the check found.
    receiver_.watch(*audio_view_);
    QString status = QString::fromStdString(receiver_.stream_status());
    if (receiver_.running() && receiver_.clipping()) status += QStringLiteral(" \u00b7 clipping: use AGC or lower Vol");
    for (const QString& note : {input_panel_->status_text(), status_note_, profiles_panel->note(),
                                settings_problem_, pitch_guard_->refusal(),
                                QString::fromStdString(receiver_.stream_note())}) {
        if (!note.isEmpty()) status += QStringLiteral(" \u00b7 ") + note;
    }
    dsp_panel->set_status(status);
}

void TForm1::Button1Click() {
    // The note from restoring the settings is dropped at the first Start.
    status_note_.clear();
    receiver_.start(*audio_view_);
    // Blocks the window's own thread for 100 ms, so no click, timer or repaint is handled in that
    // time.
    QThread::msleep(kAudioSettleMs);
}

void TForm1::Button2Click() { receiver_.stop(*audio_view_); }

// Stops the stream and gives the audio 100 ms before closing. close() leads to closeEvent, which
// calls halt() again.
void TForm1::Button3Click() {
    receiver_.halt();
    QThread::msleep(kAudioSettleMs);
    close();
}

// The click handlers just name their filter. The model applies it, and its report of the filter
// option sets the mark through show_change.
void TForm1::Button8Click() { press_filter("bypass"); }
void TForm1::Button4Click() { press_filter("cw800"); }
void TForm1::Button5Click() { press_filter("cw400"); }
void TForm1::Button6Click() { press_filter("cw200"); }
void TForm1::Button7Click() { press_filter("cw100"); }
void TForm1::Button13Click() { press_filter("cw50"); }
void TForm1::Button9Click() { press_filter("ssb1600"); }
void TForm1::Button10Click() { press_filter("ssb2000"); }
void TForm1::Button11Click() { press_filter("ssb2400"); }
void TForm1::Button12Click() { press_filter("ssb2800"); }
void TForm1::Button14Click() { press_filter("ssb3200"); }
void TForm1::Button15Click() { press_filter("cw_man"); }
void TForm1::Button16Click() { press_filter("ssb_man"); }
// A refused pitch text is put back before the bar moves, so the box again shows an accepted pitch.
// The SSB bars below do without this step.
void TForm1::tb_cwChange() {
    pitch_guard_->restore_refused();
    receiver_.move_bar(ControlBar::cw, cw_width_bar->value());
}
void TForm1::tb_ssb_1Change() { receiver_.move_bar(ControlBar::ssb_low, ssb_low_bar->value()); }
void TForm1::tb_ssb_2Change() { receiver_.move_bar(ControlBar::ssb_high, ssb_high_bar->value()); }
// Text the guard does not accept stays out of the model, which keeps its earlier pitch; the
// guard's refusal appears in the status line.
void TForm1::cb_pitchChange() {
    if (pitch_guard_->accept_edit()) receiver_.edit_box(ControlBox::pitch, pitch_box->currentText().toStdString());
}

void TForm1::cb_avgChange() {
    pitch_guard_->restore_refused();
    receiver_.edit_box(ControlBox::avg, averaging_box->currentText().toStdString());
}

// The cases are tried in order: radio retune, notch, then tuning. When retune_click returns false,
// a Shift+click tunes like a plain one, and so does a right click while Notch is off.
void TForm1::PaintBox1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int) {
    // Shift+click with a radio: the radio retunes so that the clicked tone lands on the pitch.
    if (button == Qt::LeftButton && (modifiers & Qt::ShiftModifier) && receiver_.retune_click(x)) return;
    // With Notch on, a right click places or removes a notch instead of tuning.
    if (button == Qt::RightButton && receiver_.on(Option::notch)) {
        // A column of the picture is 10 Hz wide here: x = 60 toggles a notch at 600 Hz.
        receiver_.toggle_notch(x * 10);
        return;
    }
    const QString before = pitch_box->currentText();
    receiver_.click_tune(x);
    receiver_.clicked_for_track();
    // Tuning may have changed the pitch box through the model without an edit by the user. The
    // guard is told of the new text, so that a later restore does not bring back the older one.
    if (pitch_box->currentText() != before) pitch_guard_->remember_current();
}

// Halts the stream however the window is closed, also by its title bar, where Button3Click does
// not run.
void TForm1::closeEvent(QCloseEvent* event) {
    receiver_.halt();
    event->accept();
}
