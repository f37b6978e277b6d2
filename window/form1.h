#pragma once

#include "elements.h"
#include "fields.h"
#include "instance_lock.h"
#include "local_time.h"
#include "palette.h"
#include "store.h"
#include "ticker_run.h"

#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

namespace window {

class Caption;
class CodeField;
class CoverWatch;
class DropDownList;
class PlaceKeeper;
class PointerFollower;
class Timer;

// How the window is drawn half translucent: by the window system where it can draw a whole
// window at an opacity (X11, Windows, macOS), or by painting the content at that alpha where
// it cannot (Wayland).
enum class Translucency { ByWindowSystem, ByPainting };

// The widget's one window. Every reaction is a handler bound to one element and one event;
// each runs to its end before the next event is handled.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(InstanceLock lock = InstanceLock(),
                   Translucency translucency = Translucency::ByWindowSystem,
                   QWidget *parent = nullptr);

    // Runs once before the window is first shown. False means another copy already runs: the
    // notice has been shown and this copy must end without showing its window.
    bool load();

    QWidget *element(std::string_view name) const { return m_elements[name]; }
    template <class T> T *element(std::string_view name) const { return m_elements.get<T>(name); }
    Caption *caption(std::string_view name) const;
    Timer *timer1() const { return m_timer1; }
    Timer *timer3() const { return m_timer3; }
    float tickerLeft() const { return m_tickerRun->left(); }

    // The clock reads the machine's local time unless told otherwise.
    void setClock(std::function<QTime()> now) { m_now = std::move(now); }
    // The ticker counts its steps against this monotonic time in milliseconds (by default
    // the machine's own); set it before load().
    void setTickerClock(std::function<qint64()> nowMs) { m_tickerRun->setClock(std::move(nowMs)); }
    void setStore(settings::Store *store) { m_store = store; }

    // One step of the ticker, and the clock's caption set to the time now.
    void advanceTicker() { m_tickerRun->step(); }
    void showClock();

signals:
    // The program is ending: "X" was clicked or the window system closed the window.
    void ended();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void connectHandlers();
    void end();

    // The clock's timer, and what both timers do when the window is seen again.
    void runClock();
    void scheduleClock();
    void updateExposure();
    void markFocusIfReachedByKeyboard();

    // Without a mouse: what the keyboard reaches, and where the focus goes after a press.
    void findCommands();
    bool reachable(const QWidget *command) const;
    void openZoneList();
    void leaveZoneList();
    void enterPanel();
    void closePanel();

    void startMove(Qt::MouseButton button);
    void applyZone();
    void setZoneInUse(std::optional<int> code);
    void describeZones();
    void openZoneListOnZoneInUse();
    void setColourInUse(appearance::ColourKind kind, int code);
    void toggleZoneList();
    void chooseSwatch(const appearance::Swatch &swatch);
    void restoreLastSettings();

    void applyColour(appearance::ColourKind kind, appearance::ColourValue colour);
    void showSessionTexts(const std::array<QString, 8> &texts);
    CodeField *field(settings::Field which) const;
    void save(settings::Field which) const;

    Elements m_elements;
    Parts m_parts;
    InstanceLock m_lock;
    Translucency m_translucency;
    QWidget *m_surface; // holds every element; the form itself, unless painted translucent
    settings::Store m_userStore;
    settings::Store *m_store = &m_userStore;
    Timer *m_timer1;
    Timer *m_timer3;
    PointerFollower *m_follower = nullptr;
    PlaceKeeper *m_placeKeeper = nullptr;
    CoverWatch *m_coverWatch = nullptr;
    TickerRun *m_tickerRun = nullptr;
    bool m_everExposed = false;
    QList<QWidget *> m_tabOrder;
    // The zone list was opened by the keyboard or a screen reader, which the focus then follows.
    bool m_zoneListWithoutMouse = false;
    // The drop-down has just closed; a key press for the window until events are handled anew
    // is the key that closed it.
    bool m_dropClosingKey = false;
    // The offset code whose hours the session fields show, applied or restored in this run.
    std::optional<int> m_zoneInUse;
    QString m_selectTimeDescription; // what "Select Time" does, after the zone in use
    bool m_activatedBefore = false;
    bool m_pressedSinceActivation = false;
    std::function<QTime()> m_now = LocalTimeNow;
    bool m_ended = false;
};

} // namespace window
