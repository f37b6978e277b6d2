#include "accessible.h"

#include "caption.h"
#include "drop_down_list.h"
#include "elements.h"
#include "panel.h"
#include "timetable.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace window {

namespace {

const char *const kHiddenProperty = "halvoraHiddenFromScreenReaders";
const char *const kChosenProperty = "halvoraChosen";
const char *const kHourOwnerProperty = "halvoraHourOf";

bool IsHidden(const QObject *element)
{
    return element->property(kHiddenProperty).toBool();
}

// Whether one of the widget's own panels, shown, lies wholly over the element: what the eye
// cannot see there is not read either.
bool IsCovered(const QWidget *element)
{
    const QWidget *container = element->parentWidget();
    if (!container || qobject_cast<const Panel *>(element))
        return false;
    for (const QObject *sibling : container->children()) {
        const auto *panel = qobject_cast<const Panel *>(sibling);
        if (panel && panel->isVisible() && panel->geometry().contains(element->geometry()))
            return true;
    }
    return false;
}

// A widget that only draws (the ticker's row), with nothing of its own to read: left out, it
// does not stand as an unnamed filler over what it draws.
bool OnlyDraws(const QWidget *element)
{
    return element->inherits("window::TickerRow") && element->accessibleName().isEmpty();
}

// Read as static text, like any label, unless it is a control: a click works it or the
// keyboard reaches it ("Move"). Then it is a push button, which a screen reader can press when
// a click works it, and whose description screen readers speak, as they do not a label's.
class AccessibleCaption : public QAccessibleWidget {
public:
    explicit AccessibleCaption(Caption *caption)
        : QAccessibleWidget(caption, QAccessible::StaticText)
    {}

    QAccessible::Role role() const override
    {
        if (isChoice())
            return QAccessible::RadioButton;
        const bool control = caption()->isClickable() || caption()->focusPolicy() & Qt::TabFocus;
        return control ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (isChoice()) {
            state.checkable = true;
            state.checked = caption()->property(kChosenProperty).toBool();
        }
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && caption()->accessibleName().isEmpty())
            return hourOf().isEmpty() ? caption()->text() : hourName();
        return QAccessibleWidget::text(t);
    }

    // Within the window, where a caption reaches past its edge ("Open", "Close"); one wholly
    // outside it (the ticker after its wrap) is told where it stands.
    QRect rect() const override
    {
        const QRect own = QAccessibleWidget::rect();
        const QWidget *window = caption()->window();
        const QRect shown(window->mapToGlobal(QPoint(0, 0)), window->size());
        return own.intersects(shown) ? own & shown : own;
    }

    QStringList actionNames() const override
    {
        return caption()->isClickable() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && caption()->isClickable())
            caption()->press();
    }

private:
    Caption *caption() const { return static_cast<Caption *>(widget()); }
    bool isChoice() const { return caption()->property(kChosenProperty).isValid(); }
    QString hourOf() const { return caption()->property(kHourOwnerProperty).toString(); }

    // "Tokyo close 11:00"; a field with no hour in it ("" at start, ":" with no zone chosen)
    // is read as empty, not as the centre's caption or as a colon.
    QString hourName() const
    {
        const QString hour = caption()->text();
        const bool empty = hour.isEmpty() || hour == ToQString(timetable::kPlaceholder);
        return hourOf() + QLatin1Char(' ') + (empty ? QStringLiteral("empty") : hour);
    }
};

// A widget whose child widgets are its elements, less those kept from screen readers.
class AccessibleContainer : public QAccessibleWidget {
public:
    AccessibleContainer(QWidget *container, QAccessible::Role role)
        : QAccessibleWidget(container, role)
    {}

    int childCount() const override { return int(elements().size()); }

    QAccessibleInterface *child(int index) const override
    {
        const QWidgetList shown = elements();
        return index >= 0 && index < shown.size()
                   ? QAccessible::queryAccessibleInterface(shown.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *element = child ? qobject_cast<const QWidget *>(child->object()) : nullptr;
        return element ? int(elements().indexOf(element)) : -1;
    }

protected:
    QWidgetList elements() const
    {
        QWidgetList found;
        for (QObject *child : widget()->children())
            if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow() &&
                !IsHidden(child) && !IsCovered(static_cast<QWidget *>(child)) &&
                !OnlyDraws(static_cast<QWidget *>(child)))
                found << static_cast<QWidget *>(child);
        return found;
    }
};

// What the window last announced. It is no part of the window that can be seen or reached; a
// screen reader speaks a notification when it begins to show, and reads it by its name.
class Announcement : public QAccessibleInterface {
public:
    explicit Announcement(QWidget *window)
        : m_window(window)
    {}

    void say(const QString &message)
    {
        end();
        m_message = message;
        m_showing = true;
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }

    // It has been heard: it no longer shows, and its message stays only as its name.
    void end()
    {
        if (!m_showing)
            return;
        m_showing = false;
        QAccessibleEvent hidden(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
    }

    bool isValid() const override { return m_window; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_window.data());
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? m_message : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_showing;
        state.readOnly = true;
        return state;
    }

private:
    QPointer<QWidget> m_window;
    QString m_message;
    bool m_showing = false;
};

// The widget's window: a window for screen readers, named as the program, although its title
// is another; its announcement follows its elements.
class AccessibleWindow : public AccessibleContainer {
public:
    explicit AccessibleWindow(QWidget *window)
        : AccessibleContainer(window, QAccessible::Window)
        , m_announcement(new Announcement(window))
        , m_announcementId(QAccessible::registerAccessibleInterface(m_announcement))
    {}
    ~AccessibleWindow() override { QAccessible::deleteAccessibleInterface(m_announcementId); }

    void announce(const QString &message) { m_announcement->say(message); }
    void endAnnouncement() { m_announcement->end(); }

    int childCount() const override { return AccessibleContainer::childCount() + 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == AccessibleContainer::childCount() ? m_announcement
                                                          : AccessibleContainer::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child == m_announcement ? AccessibleContainer::childCount()
                                       : AccessibleContainer::indexOfChild(child);
    }

private:
    Announcement *m_announcement;
    QAccessible::Id m_announcementId;
};

// A drop-down list, named by its accessible name as on every platform: Qt names a combo box
// on Linux by its current entry, which then reads as if it were what the list is for.
class AccessibleDropDownList : public QAccessibleWidget {
public:
    explicit AccessibleDropDownList(DropDownList *list)
        : QAccessibleWidget(list, QAccessible::ComboBox)
    {}

    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? list()->currentText() : QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = list()->isDroppedDown();
        state.collapsed = !state.expanded;
        return state;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (list()->isDroppedDown())
            list()->hidePopup();
        else
            list()->showPopup();
    }

private:
    DropDownList *list() const { return static_cast<DropDownList *>(widget()); }
};

// One entry of a drop-down list. Its action chooses it, as Enter on it in the open drop-down
// does; it shows only while the drop-down is open.
class AccessibleDropDownEntry : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    AccessibleDropDownEntry(DropDownList *list, int row)
        : m_list(list)
        , m_row(row)
    {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    bool isValid() const override { return m_list && m_row < m_list->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_list ? m_list->view()->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_list ? QAccessible::queryAccessibleInterface(m_list->view()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_list->itemText(m_row) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}

    QRect rect() const override
    {
        if (!isValid() || !m_list->isDroppedDown())
            return {};
        const QAbstractItemView *view = m_list->view();
        // Qt lays an entry out as wide as its longest neighbour might need, past the drop-down's
        // edge: it is told as wide as it is seen.
        const QRect box = view->visualRect(view->model()->index(m_row, m_list->modelColumn())) &
                          view->viewport()->rect();
        return box.translated(view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const bool open = m_list->isDroppedDown();
        state.invisible = !open;
        state.offscreen = !open;
        state.selectable = true;
        state.focusable = true;
        state.selected = m_list->currentIndex() == m_row;
        const QAbstractItemView *view = open ? m_list->view() : nullptr;
        state.focused = view && view->hasFocus() && view->currentIndex().row() == m_row;
        return state;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &action) override
    {
        if (action == pressAction() && isValid())
            m_list->choose(m_row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<DropDownList> m_list;
    int m_row;
};

// The drop-down part of a drop-down list, which lists its entries.
class AccessibleDropDownEntries : public QAccessibleWidget {
public:
    AccessibleDropDownEntries(QAbstractItemView *view, DropDownList *list)
        : QAccessibleWidget(view, QAccessible::List)
        , m_list(list)
    {}
    ~AccessibleDropDownEntries() override
    {
        for (const QAccessible::Id id : std::as_const(m_entries))
            QAccessible::deleteAccessibleInterface(id);
    }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_list.data());
    }
    int childCount() const override { return m_list ? m_list->count() : 0; }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const QAccessible::Id id = m_entries.value(index))
            return QAccessible::accessibleInterface(id);
        auto *entry = new AccessibleDropDownEntry(m_list, index);
        m_entries.insert(index, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const QAccessible::Id id =
            child ? QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child)) : 0;
        return id ? m_entries.key(id, -1) : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        for (int row = 0; row < childCount(); ++row)
            if (QAccessibleInterface *entry = child(row); entry->rect().contains(x, y))
                return entry;
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        const auto *view = static_cast<const QAbstractItemView *>(widget());
        return view->hasFocus() ? child(view->currentIndex().row()) : nullptr;
    }

private:
    QPointer<DropDownList> m_list;
    mutable QHash<int, QAccessible::Id> m_entries;
};

// The list whose drop-down part holds this view, if it is one of ours.
DropDownList *ListOfEntries(QObject *object)
{
    auto *view = qobject_cast<QAbstractItemView *>(object);
    QWidget *dropDown = view ? view->parentWidget() : nullptr;
    return dropDown ? qobject_cast<DropDownList *>(dropDown->parentWidget()) : nullptr;
}

bool HoldsHiddenElements(const QObject *container)
{
    const QObjectList &children = container->children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject *child) { return IsHidden(child); });
}

QAccessibleInterface *Interface(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("window::Caption"))
        return new AccessibleCaption(static_cast<Caption *>(widget));
    if (className == QLatin1String("window::Form1"))
        return new AccessibleWindow(widget);
    if (className == QLatin1String("window::Panel"))
        return new QAccessibleWidget(widget, QAccessible::Grouping);
    if (className == QLatin1String("window::DropDownList"))
        return new AccessibleDropDownList(static_cast<DropDownList *>(widget));
    if (DropDownList *list = ListOfEntries(object))
        return new AccessibleDropDownEntries(static_cast<QAbstractItemView *>(widget), list);
    // The surface that holds the elements where the window paints its own translucency.
    if (className == QLatin1String("QWidget") && HoldsHiddenElements(widget))
        return new AccessibleContainer(widget, QAccessible::Client);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(Interface);
        return true;
    }();
    Q_UNUSED(installed);
}

void HideFromScreenReaders(QWidget *element)
{
    element->setProperty(kHiddenProperty, true);
}

void ReadAsHourOf(QWidget *field, const QString &owner)
{
    field->setProperty(kHourOwnerProperty, owner);
}

void SetChosen(QWidget *choice, bool chosen)
{
    const QVariant was = choice->property(kChosenProperty);
    choice->setProperty(kChosenProperty, chosen);
    if (!QAccessible::isActive() || (was.isValid() && was.toBool() == chosen))
        return;
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(choice, changed);
    QAccessible::updateAccessibility(&event);
}

// What a panel covers leaves the window's elements while it is shown, and comes back when it
// hides: a screen reader is told so as of elements that go and come, not as of elements hidden
// and shown again. (A screen reader reads an element's states anew as it hears that it hides;
// what it then keeps is told "not visible", which a later "showing" does not undo.)
void CoverChanged(QWidget *cover)
{
    QWidget *container = cover->parentWidget();
    if (!container || !QAccessible::isActive())
        return;
    const auto change =
        cover->isVisible() ? QAccessible::ObjectDestroyed : QAccessible::ObjectCreated;
    for (QObject *child : container->children()) {
        auto *element = qobject_cast<QWidget *>(child);
        if (!element || element == cover || element->isWindow() || element->isHidden() ||
            IsHidden(element) || !cover->geometry().contains(element->geometry()))
            continue;
        QAccessibleEvent event(element, change);
        QAccessible::updateAccessibility(&event);
    }
}

void EndAnnouncement(QWidget *element)
{
    if (!QAccessible::isActive())
        return;
    if (auto *window = dynamic_cast<AccessibleWindow *>(
            QAccessible::queryAccessibleInterface(element->window())))
        window->endAnnouncement();
}

void Announce(QWidget *element, const QString &message)
{
    if (!QAccessible::isActive())
        return;
    if (auto *window = dynamic_cast<AccessibleWindow *>(
            QAccessible::queryAccessibleInterface(element->window())))
        window->announce(message);
}

} // namespace window
