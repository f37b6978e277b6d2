#include "place_keeper.h"

#include "on_screen.h"
#include "placement.h"
#include "platform.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace window {

namespace {

// The end of a window-system move is seen as the window's position coming to rest: no
// window system tells the program that its move loop is over (under X11 the window manager
// holds the pointer and the release goes to it; the Windows loop returns before its last
// move is seen everywhere). A place that stays put this long is stored, each time the move
// pauses; the last one stored is where the move ended.
constexpr int kRestMs = 300;

QList<QRect> AvailableAreas(const QScreen *leaving = nullptr)
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        if (screen != leaving)
            areas << screen->availableGeometry();
    return areas;
}

} // namespace

PlaceKeeper::PlaceKeeper(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMs);
    connect(&m_rest, &QTimer::timeout, this, &PlaceKeeper::remember);
    window->installEventFilter(this);
}

void PlaceKeeper::placeAtStart()
{
    if (!platform::CanPlaceWindows())
        return;
    std::optional<QPoint> place;
    if (const auto stored = settings::ReadPlacement())
        place = StoredPlace(QRect(*stored, m_window->size()), AvailableAreas());
    // Where the window system never says where it put the window, the program places it even
    // without a stored place, or it would not know where "Move" starts from.
    if (!place && !platform::TellsWindowsPlace())
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect centred(QPoint(), m_window->size());
            centred.moveCenter(screen->availableGeometry().center());
            place = centred.topLeft();
        }
    if (place)
        platform::PlaceWindow(m_window, *place);

    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &PlaceKeeper::watchScreen);
    // The screen is still listed while this is signalled: look again once it is gone.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &PlaceKeeper::keepOnScreen); });
}

void PlaceKeeper::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &PlaceKeeper::keepOnScreen);
}

void PlaceKeeper::keepOnScreen()
{
    const QRect now = m_window->frameGeometry();
    const QPoint place = FitOnScreens(now, AvailableAreas());
    if (place == now.topLeft())
        return;
    // A rescue is not the user's choice: the stored place stays, for when the screen is back.
    stopWatching();
    platform::PlaceWindow(m_window, place);
}

void PlaceKeeper::remember()
{
    if (platform::CanPlaceWindows())
        settings::SavePlacement(m_window->pos());
}

void PlaceKeeper::watchSystemMove()
{
    if (!platform::CanPlaceWindows())
        return;
    m_watching = true;
    // Stored even when the window did not move at all, as a release without a move ends.
    m_rest.start();
}

void PlaceKeeper::stopWatching()
{
    m_watching = false;
    m_rest.stop();
}

void PlaceKeeper::flush()
{
    if (m_rest.isActive()) {
        m_rest.stop();
        remember();
    }
}

void PlaceKeeper::moveBy(QPoint offset)
{
    if (!platform::CanPlaceWindows())
        return;
    const QRect target = m_window->frameGeometry().translated(offset);
    platform::PlaceWindow(m_window, FitOnScreens(target, AvailableAreas()));
    watchSystemMove();
}

bool PlaceKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Move)
        return false;
    if (m_watching)
        m_rest.start();
    // A move that the window manager runs by itself, with a button held that the program never
    // saw pressed (KWin's Meta and a drag, openbox's Alt and a drag), is the user's choice as a
    // move by "Move" is. Its other moves (its first placing, a screen gone) are not.
    else if (QGuiApplication::mouseButtons() == Qt::NoButton && platform::PointerButtonHeld())
        watchSystemMove();
    return false;
}

} // namespace window
