#include "form1.h"

#include "accessible.h"
#include "caption.h"
#include "code_field.h"
#include "colours.h"
#include "cover_watch.h"
#include "drop_down_list.h"
#include "panel.h"
#include "place_keeper.h"
#include "platform.h"
#include "pointer_follower.h"
#include "store.h"
#include "ticker_run.h"
#include "timer.h"
#include "timetable.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace window {

namespace {

constexpr int kOpacity = 128; // of 255

const QString kNoticeTitle = QStringLiteral("عذرا");
const QString kNoticeText = QStringLiteral("لا يمكن تشغيل أكثر من نسخة من البرنامج");

QString ClockText(QTime time)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour(), 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

std::optional<int> CodeOf(const QString &text)
{
    return settings::CodeOfText(text.toStdString());
}

// How far an arrow key on "Move" takes the window, in logical pixels.
constexpr int kKeyMoveStep = 4;
constexpr int kShiftKeyMoveStep = 40;

std::optional<QPoint> KeyMove(const QKeyEvent *event)
{
    const int step = event->modifiers() & Qt::ShiftModifier ? kShiftKeyMoveStep : kKeyMoveStep;
    switch (event->key()) {
    case Qt::Key_Left:
        return QPoint(-step, 0);
    case Qt::Key_Right:
        return QPoint(step, 0);
    case Qt::Key_Up:
        return QPoint(0, -step);
    case Qt::Key_Down:
        return QPoint(0, step);
    default:
        return std::nullopt;
    }
}

} // namespace

Form1::Form1(InstanceLock lock, Translucency translucency, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_lock(std::move(lock))
    , m_translucency(translucency)
    , m_surface(this)
    , m_timer1(new Timer(this))
    , m_timer3(new Timer(this))
{
    // Before anything here asks for the window's interface, which is kept once made.
    InstallAccessibleInterfaces();
    // The title is never seen where the window stays off task bars; where it cannot, a task bar
    // shows it, and there it names the program.
    setWindowTitle(platform::CanSkipTaskbar() ? ToQString(RowOf(Role::Form).caption)
                                              : QStringLiteral("Halvora"));
    // A desktop widget is seldom the active window, and its tooltips are how it explains itself.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    platform::KeepShowable(this);
    if (m_translucency == Translucency::ByPainting) {
        // The whole content is one surface drawn through an opacity effect onto a window
        // that is otherwise transparent.
        setAttribute(Qt::WA_TranslucentBackground);
        m_surface = new QWidget(this);
    }
    m_elements.build(m_surface);
    m_parts = m_elements.parts();
    if (m_surface != this) {
        setFixedSize(m_surface->size());
        m_surface->move(0, 0);
    }
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_follower = new PointerFollower(this, m_parts.move);
    m_placeKeeper = new PlaceKeeper(this);
    connect(m_follower, &PointerFollower::finished, m_placeKeeper, &PlaceKeeper::remember);
    m_coverWatch = CoverWatch::create(this);
    connect(m_coverWatch, &CoverWatch::coveredChanged, this, &Form1::updateExposure);
    m_tickerRun = new TickerRun(m_parts.ticker, m_timer1, this);
    m_selectTimeDescription = m_parts.selectTime->accessibleDescription();
    setZoneInUse(std::nullopt);
    for (const auto kind : {appearance::ColourKind::Back, appearance::ColourKind::Text})
        setColourInUse(kind, 0); // the design colours, which no square gives
    WatchTimeZone(this);
    findCommands();
    connectHandlers();
}

Caption *Form1::caption(std::string_view name) const
{
    return qobject_cast<Caption *>(element(name));
}

bool Form1::load()
{
    for (const settings::Field which : settings::kStartOrder)
        field(which)->setText(ToQString(settings::RowOf(which).startValue));

    if (m_translucency == Translucency::ByWindowSystem) {
        setWindowOpacity(kOpacity / 255.0);
    } else {
        auto *effect = new QGraphicsOpacityEffect(m_surface);
        effect->setOpacity(kOpacity / 255.0);
        m_surface->setGraphicsEffect(effect);
    }
    platform::SkipTaskbar(this);
    platform::ShowOnAllDesktops(this);

    if (m_lock.anotherIsRunning()) {
        QMessageBox notice(QMessageBox::NoIcon, kNoticeTitle, kNoticeText, QMessageBox::Ok);
        platform::KeepShowable(&notice);
        platform::AskForwardingToken(&notice);
        notice.setLayoutDirection(Qt::RightToLeft);
        notice.exec();
        // Starting it again is how a keyboard user finds a widget kept off task bars.
        platform::BringRunningCopyForward(m_lock.path());
        return false;
    }
    platform::MarkRunningCopy(this, m_lock.path());

    m_placeKeeper->placeAtStart();
    m_tickerRun->start();
    m_timer3->setPeriod(kClockPeriodMs);
    return true;
}

void Form1::connectHandlers()
{
    connect(m_parts.move, &Caption::mouseDown, this, &Form1::startMove);
    connect(m_parts.quit, &Caption::clicked, this, &Form1::end);
    connect(m_parts.openPanel, &Caption::clicked, m_parts.panel, &QWidget::show);
    connect(m_parts.openPanel, &Caption::pressedWithoutMouse, this, &Form1::enterPanel);
    // A screen reader's review mode clicks with the pointer, and the reader learns the panel
    // only from the focus inside it.
    connect(m_parts.openPanel, &Caption::clicked, this, [this] {
        if (QAccessible::isActive())
            enterPanel();
    });
    connect(m_parts.closePanel, &Caption::clicked, this, &Form1::closePanel);

    connect(m_parts.selectTime, &Caption::mouseUp, this, &Form1::applyZone);
    connect(m_parts.selectTime, &Caption::clicked, this, &Form1::toggleZoneList);
    connect(m_parts.selectTime, &Caption::pressedWithoutMouse, this, &Form1::openZoneList);
    connect(m_parts.zoneList, &DropDownList::dropDownFinished, this, &Form1::leaveZoneList);
    connect(m_parts.zoneList, &DropDownList::opening, this, &Form1::openZoneListOnZoneInUse);
    // Enter in the drop-down closes it first and then chooses.
    connect(m_parts.zoneList, &QComboBox::currentIndexChanged, this, &Form1::describeZones);

    for (std::size_t i = 0; i < appearance::kSwatches.size(); ++i)
        connect(m_parts.swatches[i], &Caption::clicked, this,
                [this, &swatch = appearance::kSwatches[i]] { chooseSwatch(swatch); });

    connect(m_parts.lastSittings, &Caption::clicked, this, &Form1::restoreLastSettings);

    connect(m_timer3, &Timer::fired, this, &Form1::runClock);
    connect(m_parts.ticker, &Caption::mouseDown, m_tickerRun, &TickerRun::hold);
    connect(m_parts.ticker, &Caption::mouseUp, m_tickerRun, &TickerRun::start);
}

void Form1::end()
{
    if (m_ended)
        return;
    m_ended = true;
    // Where a move that ended a moment ago left the window, not a choice of the three.
    m_placeKeeper->flush();
    m_timer1->setPeriod(0);
    m_timer3->setPeriod(0);
    hide();
    emit ended();
    QCoreApplication::exit(0);
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    end();
}

void Form1::findCommands()
{
    // The window's from left to right, as they are read, then inside the colour panel its
    // squares row by row and its "X".
    m_tabOrder = {m_parts.selectTime, m_parts.zoneList, m_parts.lastSittings,
                  m_parts.openPanel,  m_parts.move,     m_parts.quit};
    for (Caption *swatch : m_parts.swatches)
        m_tabOrder << swatch;
    m_tabOrder << m_parts.closePanel;
    // Tab reaches the captions but a click does not move the focus; the list takes it as a
    // list does.
    for (QWidget *command : std::as_const(m_tabOrder))
        if (command != m_parts.zoneList)
            command->setFocusPolicy(Qt::TabFocus);
}

// A command is reached where a click can reach it: shown, and not under the open panel.
bool Form1::reachable(const QWidget *command) const
{
    if (!command->isVisible() || !command->isEnabled())
        return false;
    if (!m_parts.panel->isVisible() || m_parts.panel->isAncestorOf(command))
        return true;
    const QRect panel(m_parts.panel->mapTo(this, QPoint()), m_parts.panel->size());
    return !panel.contains(QRect(command->mapTo(this, QPoint()), command->size()));
}

bool Form1::focusNextPrevChild(bool next)
{
    const qsizetype count = m_tabOrder.size();
    qsizetype at = m_tabOrder.indexOf(focusWidget());
    if (at < 0)
        at = next ? count - 1 : 0;
    for (qsizetype step = 1; step <= count; ++step) {
        QWidget *command = m_tabOrder.at((at + (next ? step : count - step)) % count);
        if (reachable(command)) {
            command->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

void Form1::keyPressEvent(QKeyEvent *event)
{
    SetKeyboardInUse(this, true);
    if (const auto by = KeyMove(event); by && focusWidget() == m_parts.move) {
        m_placeKeeper->moveBy(*by);
        return;
    }
    if (event->key() == Qt::Key_Escape && m_parts.panel->isVisible()) {
        closePanel();
        return;
    }
    QWidget::keyPressEvent(event);
}

// "Select Time" pressed by the keyboard or a screen reader has just shown or hidden the list.
// Shown, the list takes the focus with its drop-down open, its chosen entry current.
void Form1::openZoneList()
{
    if (m_parts.zoneList->isHidden())
        return;
    m_zoneListWithoutMouse = true;
    m_parts.zoneList->setFocus(Qt::OtherFocusReason);
    m_parts.zoneList->showPopup();
}

// Done with the drop-down, by choosing or not: the focus goes back to "Select Time", whose next
// press applies what was chosen, as the next click would. Enter in the drop-down closes it as
// Qt asks whether the key is a shortcut, and the key itself comes next, to the window that has
// the keyboard: where the compositor keeps that with the window (weston, sway), not with the
// drop-down, "Select Time" would take that same Enter as its next press. That key is dropped.
void Form1::leaveZoneList()
{
    describeZones();
    if (m_zoneListWithoutMouse || KeyboardInUse(this))
        m_parts.selectTime->setFocus(Qt::OtherFocusReason);
    m_zoneListWithoutMouse = false;
    m_dropClosingKey = true;
    QTimer::singleShot(0, this, [this] { m_dropClosingKey = false; });
}

// The panel opened by the keyboard, or while a screen reader listens, takes the focus on its
// first square, so that a screen reader learns the panel as it now is.
void Form1::enterPanel()
{
    if (m_parts.panel->isVisible())
        m_parts.swatches.front()->setFocus(Qt::OtherFocusReason);
}

void Form1::closePanel()
{
    // The focus leaves the panel before it hides, for " Color", which opened it; left inside,
    // Qt would move it on to the next command in the window's own order.
    const bool focusInside = m_parts.panel->isAncestorOf(focusWidget());
    if (focusInside)
        m_parts.openPanel->setFocus(Qt::OtherFocusReason);
    const bool wasShown = m_parts.panel->isVisible();
    m_parts.panel->hide();
    // Escape from outside the panel moves no focus: nothing else would tell that it closed.
    if (wasShown && !focusInside)
        Announce(this, QStringLiteral("Colour panel closed"));
}

void Form1::startMove(Qt::MouseButton button)
{
    // A second button pressed during a move changes nothing.
    if (m_follower->isActive())
        return;
    // The window system's own move loop snaps and respects struts, but it must end with the
    // button that started it; otherwise, and where there is none, the window follows the
    // pointer itself until that button is released.
    if (platform::SystemMoveEndsWith(button) && platform::StartSystemMove(this)) {
        m_placeKeeper->watchSystemMove();
        return;
    }
    // A compositor that alone places windows, and whose move would not end with this button
    // (mutter's with the right one): the press moves nothing rather than a move without end.
    if (!platform::CanPlaceWindows())
        return;
    m_placeKeeper->stopWatching();
    m_follower->begin(button);
}

CodeField *Form1::field(settings::Field which) const
{
    return m_parts.codeFields[static_cast<std::size_t>(which)];
}

void Form1::save(settings::Field which) const
{
    m_store->save(which, field(which)->text());
}

void Form1::showSessionTexts(const std::array<QString, 8> &texts)
{
    for (std::size_t i = 0; i < texts.size(); ++i)
        m_parts.sessionFields[i]->setText(texts[i]);
}

namespace {

std::array<QString, 8> SessionTexts(int offsetCode)
{
    std::array<QString, 8> texts;
    const timetable::Timetable hours = timetable::TimetableForCode(offsetCode);
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = QString::fromStdString(hours[i]);
    return texts;
}

std::array<QString, 8> PlaceholderTexts()
{
    std::array<QString, 8> texts;
    texts.fill(ToQString(timetable::kPlaceholder));
    return texts;
}

} // namespace

// Until a zone is chosen in this run the field holds its start value or a restored code, not
// a choice: storing it would overwrite the zone saved last time with one nobody picked.
void Form1::applyZone()
{
    const DropDownList *list = m_parts.zoneList;
    const bool chosen = list->currentIndex() >= 0;
    if (chosen)
        save(settings::Field::Text3);
    if (const auto code = timetable::OffsetCodeForText(list->currentText().toStdString())) {
        showSessionTexts(SessionTexts(*code));
        field(settings::Field::Text3)->setText(QString::number(*code));
        setZoneInUse(code);
        Announce(this, QStringLiteral("%1 applied").arg(list->currentText()));
    } else {
        showSessionTexts(PlaceholderTexts());
        setZoneInUse(std::nullopt);
        Announce(this, QStringLiteral("No time zone chosen"));
    }
    if (chosen)
        save(settings::Field::Text3);
}

namespace {

// The zone list's entry of an offset code, and its row there.
const timetable::ZoneEntry *ZoneEntryOf(int code)
{
    for (const timetable::ZoneEntry &entry : timetable::kZoneList)
        if (entry.offsetCode == code)
            return &entry;
    return nullptr;
}

int ZoneRowOf(std::optional<int> code)
{
    const timetable::ZoneEntry *entry = code ? ZoneEntryOf(*code) : nullptr;
    return entry ? int(entry - timetable::kZoneList.data()) : -1;
}

} // namespace

// A screen reader reads the zone in use with "Select Time" at any time, without a press that
// would apply the list's entry.
void Form1::setZoneInUse(std::optional<int> code)
{
    m_zoneInUse = code;
    describeZones();
}

// The zone in use, and one chosen in the list that the next press would apply in its place.
void Form1::describeZones()
{
    const timetable::ZoneEntry *entry = m_zoneInUse ? ZoneEntryOf(*m_zoneInUse) : nullptr;
    QString said = entry ? QStringLiteral("%1 in use. ").arg(ToQString(entry->text))
                         : QStringLiteral("No time zone in use. ");
    const int chosen = m_parts.zoneList->currentIndex();
    if (chosen >= 0 && chosen != ZoneRowOf(m_zoneInUse))
        said += QStringLiteral("%1 chosen, applied at the next press. ")
                    .arg(m_parts.zoneList->currentText());
    m_parts.selectTime->setAccessibleDescription(said + m_selectTimeDescription);
}

// The list opens on the zone in use, or else on the one saved last (with neither, on its top
// entry), so that Enter in it picks the entry that was just heard, and a look at the list keeps
// the saved zone.
void Form1::openZoneListOnZoneInUse()
{
    std::optional<int> code = m_zoneInUse;
    if (!code)
        code = CodeOf(m_store->readAll()[static_cast<std::size_t>(settings::Field::Text3)]);
    m_parts.zoneList->setOpeningRow(std::max(ZoneRowOf(code), 0));
}

void Form1::toggleZoneList()
{
    m_parts.zoneList->setVisible(m_parts.zoneList->isHidden());
}

namespace {

// The field that holds the code of each kind of colour.
settings::Field FieldOf(appearance::ColourKind kind)
{
    return kind == appearance::ColourKind::Back ? settings::Field::Text1 : settings::Field::Text2;
}

} // namespace

void Form1::chooseSwatch(const appearance::Swatch &swatch)
{
    const settings::Field which = FieldOf(swatch.kind);
    field(which)->setText(QString::number(swatch.code));
    save(which);
    applyColour(swatch.kind, *appearance::ColourOfCode(swatch.code));
    setColourInUse(swatch.kind, swatch.code);
    // The focus stays on the square, whose new state a screen reader does not speak by itself.
    Announce(this,
             QStringLiteral("%1 in use")
                 .arg(m_parts.swatches[&swatch - appearance::kSwatches.data()]->accessibleName()));
}

// The squares of a kind are one choice: the one of the colour in use is checked, and none while
// the design colour is.
void Form1::setColourInUse(appearance::ColourKind kind, int code)
{
    for (std::size_t i = 0; i < appearance::kSwatches.size(); ++i)
        if (appearance::kSwatches[i].kind == kind)
            SetChosen(m_parts.swatches[i], appearance::kSwatches[i].code == code);
}

namespace {

QString ColourName(appearance::ColourKind kind, int code)
{
    return (kind == appearance::ColourKind::Back ? QStringLiteral("back colour ")
                                                 : QStringLiteral("text colour ")) +
           ToQString(appearance::PaletteEntryOfCode(code)->name);
}

} // namespace

void Form1::restoreLastSettings()
{
    const std::array<QString, 3> stored = m_store->readAll();
    for (const settings::FieldRow &row : settings::kFields)
        field(row.field)->setText(stored[static_cast<std::size_t>(row.field)]);

    QStringList colours;
    for (const auto kind : {appearance::ColourKind::Back, appearance::ColourKind::Text})
        if (const auto code = CodeOf(field(FieldOf(kind))->text()))
            if (const auto colour = appearance::ColourOfCode(*code)) {
                applyColour(kind, *colour);
                setColourInUse(kind, *code);
                colours << ColourName(kind, *code);
            }
    // What was brought back, as it is read: the zone first, then the colours.
    QStringList restored;
    if (const auto code = CodeOf(field(settings::Field::Text3)->text());
        code && timetable::IsOffsetCode(*code)) {
        showSessionTexts(SessionTexts(*code));
        setZoneInUse(code);
        restored << ToQString(ZoneEntryOf(*code)->text);
    }
    restored << colours;
    Announce(this, restored.isEmpty()
                       ? QStringLiteral("No last settings to restore")
                       : QStringLiteral("Last settings restored: %1").arg(restored.join(", ")));
}

void Form1::applyColour(appearance::ColourKind kind, appearance::ColourValue colour)
{
    if (kind == appearance::ColourKind::Back) {
        for (QWidget *target : std::as_const(m_parts.backColourTargets))
            SetBackColour(target, colour);
    } else {
        for (QWidget *target : std::as_const(m_parts.textColourTargets))
            SetTextColour(target, colour);
    }
}

bool Form1::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        if (QWindow *handle = windowHandle())
            handle->installEventFilter(this); // a second install only moves it to the front
        updateExposure();
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        updateExposure();
        break;
    case QEvent::WindowActivate:
        markFocusIfReachedByKeyboard();
        break;
    default:
        break;
    }
    return handled;
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
        // The window system says here whether anything of the window can be seen: it is not
        // when the window is unmapped, minimised or on another desktop.
        updateExposure();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Wherever the press lands: the zone list, say, which keeps the focus it had.
        SetKeyboardInUse(this, false);
        m_pressedSinceActivation = true;
        EndAnnouncement(this);
        break;
    case QEvent::KeyPress:
        // The key that closed the zone list's drop-down, handed on to the window (above).
        if (m_dropClosingKey) {
            m_dropClosingKey = false;
            return true;
        }
        EndAnnouncement(this);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Nothing moves while nobody can see it: both timers stop, so the program is not woken at
// all. Seen again, the ticker and the clock are put where they would be had they run on.
// Until the window has been seen once the timers run, as they do for a form never shown.
// Covered wholly by other windows, it counts as unseen, as when it is unmapped.
void Form1::updateExposure()
{
    const QWindow *handle = windowHandle();
    const bool exposed = isVisible() && handle && handle->isExposed() && !isMinimized() &&
                         !m_coverWatch->isCovered();
    m_everExposed = m_everExposed || exposed;
    const bool suspend = m_everExposed && !exposed && !m_ended;
    if (suspend == m_timer1->isSuspended())
        return;
    m_timer1->setSuspended(suspend);
    m_timer3->setSuspended(suspend);
    if (suspend)
        return;
    m_tickerRun->catchUp();
    showClock();
    scheduleClock();
}

// Brought forward again without a click on it (a second start, Alt+Tab): the user reaches for
// it with the keys, and the focus mark shows at once, not only after the first key. A press
// that brought it forward comes with the activation, before this looks. The activation at
// start is left as any program's, without the mark.
void Form1::markFocusIfReachedByKeyboard()
{
    m_pressedSinceActivation = false;
    if (!m_activatedBefore) {
        m_activatedBefore = true;
        return;
    }
    QTimer::singleShot(0, this, [this] {
        if (isActiveWindow() && !m_pressedSinceActivation &&
            QGuiApplication::mouseButtons() == Qt::NoButton)
            SetKeyboardInUse(this, true);
    });
}

void Form1::showClock()
{
    const QString text = ClockText(m_now());
    if (m_parts.clock->text() != text)
        m_parts.clock->setText(text);
}

void Form1::runClock()
{
    showClock();
    scheduleClock();
}

// The caption changes only when the second does, so the timer wakes once a second, just
// after it has changed, rather than ten times a second to find the same text.
void Form1::scheduleClock()
{
    m_timer3->fireAfter(1000 - m_now().msec());
}

} // namespace window
