#include "form1.h"

#include "caption.h"
#include "colours.h"
#include "panel.h"
#include "place_keeper.h"
#include "platform.h"
#include "pointer_follower.h"
#include "store.h"
#include "timer.h"
#include "timetable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMessageBox>
#include <QWindow>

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

} // namespace

Form1::Form1(InstanceLock lock, Translucency translucency, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_lock(std::move(lock))
    , m_translucency(translucency)
    , m_surface(this)
    , m_timer1(new Timer(this))
    , m_timer3(new Timer(this))
{
    // The title is never seen where the window stays off task bars; where it cannot, a task bar
    // shows it, and there it names the program.
    setWindowTitle(platform::CanSkipTaskbar() ? QStringLiteral("Form1")
                                              : QStringLiteral("Halvora"));
    // A desktop widget is seldom the active window, and its tooltips are how it explains itself.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    if (m_translucency == Translucency::ByPainting) {
        // The whole content is one surface drawn through an opacity effect onto a window
        // that is otherwise transparent.
        setAttribute(Qt::WA_TranslucentBackground);
        m_surface = new QWidget(this);
    }
    m_elements.build(m_surface);
    if (m_surface != this) {
        setFixedSize(m_surface->size());
        m_surface->move(0, 0);
    }
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer3->setObjectName(QStringLiteral("Timer3"));
    m_follower = new PointerFollower(this, element("Label34"));
    m_placeKeeper = new PlaceKeeper(this);
    connect(m_follower, &PointerFollower::finished, m_placeKeeper, &PlaceKeeper::remember);
    // The two timers' elements, found once rather than by name on every tick.
    m_tickerCaption = caption("Label32");
    m_clockCaption = caption("Label31");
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

    if (m_lock.anotherIsRunning()) {
        QMessageBox notice(QMessageBox::NoIcon, kNoticeTitle, kNoticeText, QMessageBox::Ok);
        notice.setLayoutDirection(Qt::RightToLeft);
        notice.exec();
        return false;
    }

    m_placeKeeper->placeAtStart();
    m_timer1->setPeriod(kTickerPeriodMs);
    m_timer3->setPeriod(kClockPeriodMs);
    return true;
}

void Form1::connectHandlers()
{
    connect(caption("Label34"), &Caption::mouseDown, this, &Form1::startMove);
    connect(caption("Label5"), &Caption::clicked, this, &Form1::end);
    connect(caption("Label6"), &Caption::clicked, this, [this] { element("Frame1")->show(); });
    connect(caption("Label16"), &Caption::clicked, this, [this] { element("Frame1")->hide(); });

    connect(caption("Label17"), &Caption::mouseUp, this, &Form1::applyZone);
    connect(caption("Label17"), &Caption::clicked, this, &Form1::toggleZoneList);

    for (const appearance::Swatch &swatch : appearance::kSwatches)
        connect(caption(swatch.element), &Caption::clicked, this,
                [this, &swatch] { chooseSwatch(swatch); });

    connect(caption("Label42"), &Caption::clicked, this, &Form1::restoreLastSettings);

    connect(m_timer1, &Timer::fired, this, &Form1::advanceTicker);
    connect(m_timer3, &Timer::fired, this, &Form1::showClock);
    connect(caption("Label32"), &Caption::mouseDown, this, [this] { m_timer1->setPeriod(0); });
    connect(caption("Label32"), &Caption::mouseUp, this,
            [this] { m_timer1->setPeriod(kTickerPeriodMs); });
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

void Form1::startMove(Qt::MouseButton button)
{
    // A second button pressed during a move changes nothing.
    if (m_follower->isActive())
        return;
    // The window system's own move loop snaps and respects struts, but it must end with the
    // button that started it; otherwise, and where there is none, the window follows the
    // pointer itself until that button is released.
    QWindow *handle = windowHandle();
    if (platform::SystemMoveEndsWith(button) && handle && handle->startSystemMove()) {
        m_placeKeeper->watchSystemMove();
        return;
    }
    m_placeKeeper->stopWatching();
    m_follower->begin(button);
}

QLineEdit *Form1::field(settings::Field which) const
{
    return element<QLineEdit>(settings::RowOf(which).element);
}

void Form1::save(settings::Field which) const
{
    m_store->save(which, field(which)->text());
}

void Form1::showSessionTexts(const std::array<QString, 8> &texts)
{
    for (std::size_t i = 0; i < timetable::kSessionFields.size(); ++i)
        element<QLabel>(timetable::kSessionFields[i])->setText(texts[i]);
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

void Form1::applyZone()
{
    save(settings::Field::Text3);
    const QString text = element<QComboBox>("Combo1")->currentText();
    if (const auto code = timetable::OffsetCodeForText(text.toStdString())) {
        showSessionTexts(SessionTexts(*code));
        field(settings::Field::Text3)->setText(QString::number(*code));
    } else {
        showSessionTexts(PlaceholderTexts());
    }
    save(settings::Field::Text3);
}

void Form1::toggleZoneList()
{
    QWidget *list = element("Combo1");
    list->setVisible(list->isHidden());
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
}

void Form1::restoreLastSettings()
{
    const std::array<QString, 3> stored = m_store->readAll();
    for (const settings::FieldRow &row : settings::kFields)
        field(row.field)->setText(stored[static_cast<std::size_t>(row.field)]);

    for (const auto kind : {appearance::ColourKind::Back, appearance::ColourKind::Text})
        if (const auto code = CodeOf(field(FieldOf(kind))->text()))
            if (const auto colour = appearance::ColourOfCode(*code))
                applyColour(kind, *colour);
    if (const auto code = CodeOf(field(settings::Field::Text3)->text());
        code && timetable::IsOffsetCode(*code))
        showSessionTexts(SessionTexts(*code));
}

void Form1::applyColour(appearance::ColourKind kind, appearance::ColourValue colour)
{
    if (kind == appearance::ColourKind::Back) {
        for (const std::string_view name : appearance::kBackColourTargets)
            SetBackColour(element(name), colour);
    } else {
        for (const std::string_view name : appearance::kTextColourTargets)
            SetTextColour(element(name), colour);
    }
}

void Form1::advanceTicker()
{
    m_ticker.advance();
    // Held in twips, shown at the nearest whole logical pixel: the text stays crisp.
    m_tickerCaption->move(qRound(m_ticker.left() / float(kTwipsPerPixel)), m_tickerCaption->y());
}

void Form1::showClock()
{
    const QString text = ClockText(m_now());
    if (m_clockCaption->text() != text)
        m_clockCaption->setText(text);
}

} // namespace window
