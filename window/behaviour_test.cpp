/*
 * Drives a whole Form1 through simulated clicks and timers and checks what the user would see and
 * what is stored. init() gives each test a new form on an emptied scratch store, with a store in
 * between that logs its calls. Tests then click captions by element name and compare session
 * texts, hidden fields, palettes and the log. For the clock and the ticker, they swap the time
 * sources for variables or stop the timers by a period of 0 and step by hand. PaintCounter records
 * what was repainted.
 */
#include "caption.h"
#include "code_field.h"
#include "colours.h"
#include "form1.h"
#include "panel.h"
#include "scratch_user.h"
#include "stays.h"
#include "ticker.h"
#include "timer.h"

#include <QComboBox>
#include <QPaintEvent>
#include <QTest>

#include <cmath>

using namespace window;
using appearance::ColourKind;
using appearance::ColourValue;

namespace {

using Hours = QStringList;

// How the window stops being seen, and how it is seen again.
enum class Unseen { Hidden, Minimised };

// In the order in which the hours are listed below: opening and closing for each centre in turn.
const QStringList kSessionFields{"Label33", "Label35", "Label36", "Label37",
                                 "Label38", "Label39", "Label40", "Label41"};
const Hours kPlaceholders(8, QStringLiteral(":"));
const Hours kGmtRow{"13:00", "21:00", "08:00", "16:00", "22:00", "06:00", "00:00", "08:00"};
// Code 12 is four hours ahead of GMT: 13 becomes 17, and 21 becomes 25, shown as 01:00.
const Hours kCode12Row{"17:00", "01:00", "12:00", "20:00", "02:00", "10:00", "04:00", "12:00"};

// Forwards to the user's store and keeps a log of every call.
class RecordingStore : public settings::Store {
public:
    QStringList saves;
    int reads = 0;

    void save(settings::Field field, const QString &text) override
    {
        // Logged as "Text1=3", element name and text, before the call goes on to the real store,
        // so the order of the entries is the order of the calls.
        saves << QStringLiteral("%1=%2").arg(ToQString(settings::RowOf(field).element), text);
        Store::save(field, text);
    }
    std::array<QString, 3> readAll() override
    {
        // Lets a test show that one restore reads the store once.
        ++reads;
        return Store::readAll();
    }
};

// Every element that carries colours, with the colours it shows now.
struct Look {
    QHash<QString, QColor> back, text;
    QHash<QString, QString> captions;
    // Compares the three hashes, so that two looks can be checked for equality as a whole.
    bool operator==(const Look &) const = default;
};

// Takes a snapshot by element name. findChildren() does not include the form itself, so it is
// appended; the const_cast serves the list's type and nothing is changed through it.
Look LookOf(const Form1 &form)
{
    Look look;
    QList<QWidget *> widgets = form.findChildren<QWidget *>();
    widgets << const_cast<Form1 *>(&form);
    for (QWidget *w : widgets) {
        const QString name = w->objectName();
        // The zone list and the hidden fields fall through this filter, since chosen colours do
        // not apply to them.
        const bool element = name.startsWith(QLatin1String("Label")) ||
                             name == QLatin1String("Frame1") || name == QLatin1String("Form1");
        if (!element)
            continue;
        look.back[w->objectName()] = w->palette().color(QPalette::Window);
        look.text[w->objectName()] = w->palette().color(QPalette::WindowText);
        if (auto *label = qobject_cast<QLabel *>(w))
            look.captions[w->objectName()] = label->text();
    }
    return look;
}

// What a chosen colour does to an element, told from the widget tree itself rather than from
// the program's own lists: every caption and field, the panel and the window take it, but the
// panel's squares keep their own background, and the window and the squares show no text.
enum class Expect { Chosen, Own, Unseen };

QHash<QString, Expect> Expectations(const Form1 &form, ColourKind kind)
{
    QHash<QString, Expect> expected;
    QList<QWidget *> widgets = form.findChildren<QWidget *>();
    widgets << const_cast<Form1 *>(&form);
    for (const QWidget *w : widgets) {
        const auto *label = qobject_cast<const QLabel *>(w);
        // A square is known by having no text and standing directly in the panel. A swatch that
        // gained a caption would be expected to take the chosen colour like other labels.
        const bool square = label && label->text().isEmpty() && w->parentWidget() &&
                            w->parentWidget()->objectName() == QLatin1String("Frame1");
        Expect e = Expect::Chosen;
        // A square with a chosen background is checked to be unchanged, whereas its text colour is
        // not checked, there being no text to see.
        if (square)
            e = kind == ColourKind::Back ? Expect::Own : Expect::Unseen;
        else if (w == &form && kind == ColourKind::Text)
            e = Expect::Unseen;
        expected[w->objectName()] = e;
    }
    return expected;
}

// The result of ColourOfCode is dereferenced unchecked, so the code has to be one the palette
// knows. The 0 that stands for no choice must be sorted out before the call.
QColor Palette(int code)
{
    return ResolveColour(*appearance::ColourOfCode(code));
}

// The first element whose colour of the kind is not what a choice of `code` (0: none) should
// have left, or the empty text.
QString WrongColour(const Form1 &form, ColourKind kind, int code, const QHash<QString, QColor> &was,
                    const QHash<QString, QColor> &shown)
{
    const QHash<QString, Expect> expectations = Expectations(form, kind);
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        // An element missing from the expectations is held to the colour it had before.
        const Expect expect = expectations.value(it.key(), Expect::Own);
        if (expect == Expect::Unseen)
            continue;
        // With code 0 even an element that takes chosen colours must still show its old one. With
        // code 7 it must show the palette's colour 7 whatever it had before.
        const QColor expected = expect == Expect::Chosen && code ? Palette(code) : was[it.key()];
        if (it.value() != expected)
            return QStringLiteral("%1 shows %2, expected %3")
                .arg(it.key(), it.value().name(), expected.name());
    }
    return {};
}

// Counts paint events, and where they fell, on every element of a form.
class PaintCounter : public QObject {
public:
    // Watches the form and the descendants it has at this moment; widgets added later would go
    // uncounted.
    explicit PaintCounter(Form1 &form)
        : m_form(form)
    {
        form.installEventFilter(this);
        for (QWidget *w : form.findChildren<QWidget *>())
            w->installEventFilter(this);
    }
    QHash<QString, int> counts;
    QRegion painted; // in the form's coordinates

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++counts[watched->objectName()];
            auto *widget = static_cast<QWidget *>(watched);
            // A paint event gives its region in the coordinates of the widget painted, so it is
            // moved to where that widget lies in the form.
            const QPoint offset = widget == &m_form ? QPoint() : widget->mapTo(&m_form, QPoint());
            painted += static_cast<QPaintEvent *>(event)->region().translated(offset);
        }
        // Returning false lets the event go on to the widget, which paints as usual.
        return false;
    }

private:
    Form1 &m_form;
};

} // namespace

// Lets the enum travel through the QVariant columns of a data-driven test.
Q_DECLARE_METATYPE(Unseen)

class BehaviourTest : public QObject {
    Q_OBJECT

public:
    // Qt Test calls this before it creates the application object, so the scratch user is in place
    // before the application starts.
    static void initMain() { ScratchUser::install(); }

private:
    std::unique_ptr<Form1> form;
    RecordingStore store;
    // Milliseconds, as the ticker's steps are counted in units of 16.
    qint64 tickerNow = 0;
    QTime wallNow;

    // The form again, its ticker counting against tickerNow and its clock reading wallNow.
    Form1 &timedForm()
    {
        // The old form goes first, then both time sources are reset. The new form has neither been
        // loaded nor given the recording store: the caller has to call load(), and store.saves
        // says nothing about this form.
        form.reset();
        tickerNow = 0;
        wallNow = QTime(9, 0, 0);
        form = std::make_unique<Form1>();
        form->setTickerClock([this] { return tickerNow; });
        form->setClock([this] { return wallNow; });
        return *form;
    }

    // Reads the eight fields in kSessionFields order, so the result compares directly with an
    // Hours row.
    QStringList sessionTexts() const
    {
        QStringList texts;
        for (const QString &name : kSessionFields)
            texts << form->element<QLabel>(name.toStdString())->text();
        return texts;
    }
    QString fieldText(const char *name) const { return form->element<CodeField>(name)->text(); }
    QComboBox *zoneList() const { return form->element<QComboBox>("Combo1"); }
    // Changes the selection without a click. A text that is not in the list gives index -1, which
    // clears the choice.
    void choose(const QString &zone) { zoneList()->setCurrentIndex(zoneList()->findText(zone)); }
    void click(const char *name, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(form->caption(name), button);
    }
    QString stored(const char *key) const
    {
        return ScratchUser::stored(QStringLiteral("Settings/") + QLatin1String(key));
    }

private slots:
    void initTestCase() { ScratchUser::guardAgainstTheNotice(); }
    // The settings are emptied before the form exists and the log is reset before it is attached,
    // so nothing of an earlier test reaches this one.
    void init()
    {
        ScratchUser::forgetSettings();
        store = RecordingStore();
        form = std::make_unique<Form1>();
        form->setStore(&store);
        QVERIFY(form->load());
    }
    // Ends the form while the store it was given still lives. Members are destroyed in reverse
    // order, so without this the store would go before the form.
    void cleanup() { form.reset(); }

    // Time-zone selection

    void selectTimeAppliesTheChosenZone_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("code");
        QTest::addColumn<Hours>("hours");
        QTest::newRow("GMT: +2") << "GMT: +2"
                                 << "10" << Hours{"15:00", "23:00", "10:00", "18:00",
                                                  "00:00", "08:00", "02:00", "10:00"};
        // Code 1 shifts by -7: New York's 13 becomes 6, and Tokyo's 0 becomes -7, which wraps to
        // 17:00.
        QTest::newRow("GMT: -7") << "GMT: -7"
                                 << "1" << Hours{"06:00", "14:00", "01:00", "09:00",
                                                 "15:00", "23:00", "17:00", "01:00"};
        QTest::newRow("GMT: +3 closes past midnight")
            << "GMT: +3"
            << "11"
            << Hours{"16:00", "00:00", "11:00", "19:00", "01:00", "09:00", "03:00", "11:00"};
        QTest::newRow("GMT: 00.00") << "GMT: 00.00"
                                    << "8" << kGmtRow;
        QTest::newRow("GMT: +7") << "GMT: +7"
                                 << "15" << Hours{"20:00", "04:00", "15:00", "23:00",
                                                  "05:00", "13:00", "07:00", "15:00"};
    }

    void selectTimeAppliesTheChosenZone()
    {
        QFETCH(QString, zone);
        QFETCH(QString, code);
        QFETCH(Hours, hours);
        choose(zone);
        click("Label17");
        // The one click does three things checked here: it fills the hours, puts the code into
        // Text3 and the store, and opens the list.
        QCOMPARE(sessionTexts(), hours);
        QCOMPARE(fieldText("Text3"), code);
        QCOMPARE(stored("SaveInText3"), code);
        // the code held before the list is read is saved first, then the new one
        QCOMPARE(store.saves, (QStringList{"Text3=10", "Text3=" + code}));
        // The form itself is not shown in this test, so isVisible() would be false. isVisibleTo()
        // tells whether the list would be seen if the form were.
        QVERIFY(zoneList()->isVisibleTo(form.get()));
    }

    void freshStartClickShowsPlaceholdersAndStoresNothing()
    {
        // No entry is selected yet, so the list's text matches no zone: the click opens the list
        // but has no code to store.
        click("Label17");
        QCOMPARE(sessionTexts(), kPlaceholders);
        QVERIFY(zoneList()->isVisibleTo(form.get()));
        QCOMPARE(store.saves, QStringList());
        QVERIFY(!ScratchUser::storeContains(QStringLiteral("Settings/SaveInText3")));
    }

    // Looking at the list, or opening it to choose later, must not replace yesterday's zone
    // with the start value.
    void openingAndClosingTheListKeepsTheStoredZone()
    {
        // Written after load(), which is early enough because the stored values are read when
        // Label42 is clicked.
        ScratchUser::writeStore("[Settings]\nSaveInText3=11\n");
        click("Label17");
        click("Label17");
        QVERIFY(!zoneList()->isVisibleTo(form.get()));
        QCOMPARE(store.saves, QStringList());
        QCOMPARE(stored("SaveInText3"), QStringLiteral("11"));
        // Restoring shows that the stored code is still the one in use: 11 shifts by 3, and 13
        // becomes 16:00.
        click("Label42");
        QCOMPARE(sessionTexts(),
                 (Hours{"16:00", "00:00", "11:00", "19:00", "01:00", "09:00", "03:00", "11:00"}));
    }

    void choosingAnEntryDoesNothingUntilTheNextClick()
    {
        click("Label17");
        choose(QStringLiteral("GMT: +5"));
        QCOMPARE(sessionTexts(), kPlaceholders);
        QCOMPARE(fieldText("Text3"), QStringLiteral("10"));
        // The click that closes the list is the one that applies the entry chosen while it was
        // open: 13 + 5 gives 18:00.
        click("Label17");
        QCOMPARE(sessionTexts().first(), QStringLiteral("18:00"));
        QVERIFY2(!zoneList()->isVisibleTo(form.get()), "the second click did not close the list");
        QCOMPARE(zoneList()->currentText(), QStringLiteral("GMT: +5"));
    }

    void otherButtonsApplyWithoutToggling_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void otherButtonsApplyWithoutToggling()
    {
        QFETCH(Qt::MouseButton, button);
        choose(QStringLiteral("GMT: -1"));
        // A button other than the left one applies the choice but leaves the list closed. Code 7
        // shifts by -1, so Tokyo's opening hour 0 becomes 23:00.
        click("Label17", button);
        QCOMPARE(sessionTexts(),
                 (Hours{"12:00", "20:00", "07:00", "15:00", "21:00", "05:00", "23:00", "07:00"}));
        QCOMPARE(stored("SaveInText3"), QStringLiteral("7"));
        QVERIFY(!zoneList()->isVisibleTo(form.get()));
    }

    void selectTimeAfterRestoreShowsPlaceholdersAndKeepsTheCode()
    {
        ScratchUser::writeStore("[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n");
        click("Label42");
        QCOMPARE(sessionTexts(), Hours(kCode12Row));
        // The restore filled the hours without selecting an entry in the list. The click therefore
        // finds no zone and puts placeholders over the hours, while the restored code stays in
        // field and store.
        click("Label17");
        QCOMPARE(sessionTexts(), kPlaceholders);
        QCOMPARE(fieldText("Text3"), QStringLiteral("12"));
        QCOMPARE(store.saves, QStringList());
        QCOMPARE(stored("SaveInText3"), QStringLiteral("12"));
    }

    // A restore that found nothing leaves the field empty; that is no choice either.
    void selectTimeAfterRestoreOfNothingStoresNothing()
    {
        click("Label42");
        // The restore empties Text3, which held its start value until then.
        QCOMPARE(fieldText("Text3"), QString());
        click("Label17");
        QCOMPARE(store.saves, QStringList());
        QVERIFY(!ScratchUser::storeContains(QStringLiteral("Settings/SaveInText3")));
    }

    // Once a zone is chosen every click stores it, also after a restore put another code in.
    void aChosenZoneIsStoredAgainAfterARestore()
    {
        choose(QStringLiteral("GMT: +2"));
        click("Label17");
        ScratchUser::writeStore("[Settings]\nSaveInText3=12\n");
        click("Label42");
        // Drops the saves of the first click, so that the comparison below covers the last click
        // alone.
        store.saves.clear();
        click("Label17");
        // The code the restore put into the field is saved first, then that of the entry still
        // selected in the list.
        QCOMPARE(store.saves, (QStringList{"Text3=12", "Text3=10"}));
        QCOMPARE(stored("SaveInText3"), QStringLiteral("10"));
    }

    // Colour selection

    void swatchColoursItsTargetsOnly_data()
    {
        QTest::addColumn<QString>("swatch");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        // Makes one row for each swatch in the program's table, so a new swatch is tested without
        // a change here. The kind travels as an int, which needs no metatype declaration.
        for (const appearance::Swatch &s : appearance::kSwatches) {
            const auto *entry = appearance::PaletteEntryOfCode(s.code);
            const QString tag = QStringLiteral("%1 %2 (%3)")
                                    .arg(s.kind == ColourKind::Back ? "back" : "text",
                                         ToQString(entry->name), ToQString(s.element));
            QTest::newRow(qPrintable(tag)) << ToQString(s.element) << int(s.kind) << s.code;
        }
    }

    void swatchColoursItsTargetsOnly()
    {
        QFETCH(QString, swatch);
        QFETCH(int, kind);
        QFETCH(int, code);
        const bool back = ColourKind(kind) == ColourKind::Back;
        // The panel is opened before the first snapshot, so the two looks differ by the swatch's
        // effect alone.
        click("Label6");
        const Look before = LookOf(*form);
        QTest::mouseClick(form->caption(swatch.toStdString()), Qt::LeftButton);
        const Look after = LookOf(*form);

        const char *fieldName = back ? "Text1" : "Text2";
        QCOMPARE(fieldText(fieldName), QString::number(code));
        QCOMPARE(stored(back ? "SaveInText1" : "SaveInText2"), QString::number(code));
        // One click on a swatch makes exactly one save, under the field of its kind.
        QCOMPARE(store.saves, QStringList{QStringLiteral("%1=%2").arg(fieldName).arg(code)});

        const QString wrong =
            back ? WrongColour(*form, ColourKind::Back, code, before.back, after.back)
                 : WrongColour(*form, ColourKind::Text, code, before.text, after.text);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        // The other kind of colour must not move on any element: a background choice leaves the
        // text colours as they were, and the other way round.
        QCOMPARE(back ? after.text : after.back, back ? before.text : before.back);
        QVERIFY2(form->element("Frame1")->isVisible() ||
                     form->element("Frame1")->isVisibleTo(form.get()),
                 "the panel closed");
    }

    void swatchesKeepTheirOwnColours()
    {
        click("Label6");
        click("Label28"); // white back
        click("Label27"); // white text
        // With white chosen for both kinds, a swatch that followed the choice would have lost the
        // colour it offers.
        for (const appearance::Swatch &s : appearance::kSwatches)
            QCOMPARE(form->element(s.element)->palette().color(QPalette::Window), Palette(s.code));
        QCOMPARE(form->element("Label1")->palette().color(QPalette::WindowText), QColor(Qt::white));
        QCOMPARE(form->element("Label1")->palette().color(QPalette::Window), QColor(Qt::white));
    }

    void zoneListAndFieldsKeepTheirOwnColours()
    {
        QList<QWidget *> untouched{form->element("Combo1"), form->element("Text1")};
        QList<QPalette> before;
        // Keeps copies of the palettes, so that they can be compared role by role after both
        // choices.
        for (QWidget *w : untouched)
            before << w->palette();
        click("Label6");
        click("Label20"); // blue back
        click("Label11"); // yellow text
        for (qsizetype i = 0; i < untouched.size(); ++i)
            for (const auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                    QPalette::ButtonText, QPalette::Base, QPalette::Text})
                QCOMPARE(untouched[i]->palette().color(role), before[i].color(role));
    }

    void sameSwatchTwiceStoresTwiceChangesNothingMore()
    {
        click("Label6");
        click("Label24");
        const Look once = LookOf(*form);
        // The second click is saved again although the value is the same, but the look must stay
        // equal to that after the first.
        click("Label24");
        QCOMPARE(LookOf(*form), once);
        QCOMPARE(store.saves, (QStringList{"Text1=3", "Text1=3"}));
    }

    void chosenColourWaitsForLastSettingsAtNextStart()
    {
        click("Label6");
        click("Label21");
        // Stands for the next start of the program: a new form on the same stored settings, this
        // time without the recording store.
        form = std::make_unique<Form1>();
        QVERIFY(form->load());
        QCOMPARE(form->element("Label1")->palette().color(QPalette::Window),
                 ResolveColour(appearance::kWindowBackground));
        // Until this click the label shows the start background although code 6 is already stored.
        click("Label42");
        QCOMPARE(form->element("Label1")->palette().color(QPalette::Window), Palette(6));
    }

    // Last-settings restore

    void restoreAppliesEachValidValueOnItsOwn_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("back");
        QTest::addColumn<int>("text");
        QTest::addColumn<Hours>("hours");
        QTest::addColumn<QStringList>("fields");
        // A restore without a valid offset leaves the eight fields empty, unlike a click on
        // Label17 without a choice, which shows ":".
        const Hours empty(8, QString());
        QTest::newRow("nothing stored")
            << QByteArray() << 0 << 0 << empty << QStringList{"", "", ""};
        QTest::newRow("all three")
            << QByteArray("[Settings]\nSaveInText1=7\nSaveInText2=4\nSaveInText3=12\n") << 7 << 4
            << kCode12Row << QStringList{"7", "4", "12"};
        // In the columns for back and text, 0 means that the colour must stay as it was.
        QTest::newRow("back only") << QByteArray("[Settings]\nSaveInText1=1\n") << 1 << 0 << empty
                                   << QStringList{"1", "", ""};
        // The value is read as a number, so "08" and "8.0" both give code 8, but the field keeps
        // the text exactly as stored.
        QTest::newRow("offset 08") << QByteArray("[Settings]\nSaveInText3=08\n") << 0 << 0
                                   << kGmtRow << QStringList{"", "", "08"};
        QTest::newRow("offset 8.0") << QByteArray("[Settings]\nSaveInText3=8.0\n") << 0 << 0
                                    << kGmtRow << QStringList{"", "", "8.0"};
        // each range's first and last code
        QTest::newRow("GMT -7, white on white")
            << QByteArray("[Settings]\nSaveInText1=9\nSaveInText2=9\nSaveInText3=1\n") << 9 << 9
            << Hours{"06:00", "14:00", "01:00", "09:00", "15:00", "23:00", "17:00", "01:00"}
            << QStringList{"9", "9", "1"};
        QTest::newRow("GMT +7, red text")
            << QByteArray("[Settings]\nSaveInText2=1\nSaveInText3=15\n") << 0 << 1
            << Hours{"20:00", "04:00", "15:00", "23:00", "05:00", "13:00", "07:00", "15:00"}
            << QStringList{"", "1", "15"};
        // The values lie just outside the ranges: colour codes run from 1 to 9 and offset codes
        // from 1 to 15. The fields still show them.
        QTest::newRow("out of range")
            << QByteArray("[Settings]\nSaveInText1=10\nSaveInText2=0\nSaveInText3=16\n") << 0 << 0
            << empty << QStringList{"10", "0", "16"};
        QTest::newRow("below the range")
            << QByteArray("[Settings]\nSaveInText1=0\nSaveInText2=-1\nSaveInText3=0\n") << 0 << 0
            << empty << QStringList{"0", "-1", "0"};
        // "8a" is refused as a whole and not read as 8.
        QTest::newRow("not numbers")
            << QByteArray("[Settings]\nSaveInText1=abc\nSaveInText2=8a\nSaveInText3=\n") << 0 << 0
            << empty << QStringList{"abc", "8a", ""};
        // One valid value among bad ones still takes effect: the text colour changes while
        // background and hours do not.
        QTest::newRow("bad back, good text, bad offset")
            << QByteArray("[Settings]\nSaveInText1=x\nSaveInText2=6\nSaveInText3=16\n") << 0 << 6
            << empty << QStringList{"x", "6", "16"};
        QTest::newRow("blanks around a code") << QByteArray("[Settings]\nSaveInText1=\" 3 \"\n")
                                              << 3 << 0 << empty << QStringList{" 3 ", "", ""};
    }

    void restoreAppliesEachValidValueOnItsOwn()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, back);
        QFETCH(int, text);
        QFETCH(Hours, hours);
        QFETCH(QStringList, fields);
        // With empty content no file is written at all, so that row also covers a missing store,
        // and storeExists() below shows that the restore creates none.
        if (!content.isEmpty())
            ScratchUser::writeStore(content);
        // Kept to show afterwards that the restore left the file as it was, byte for byte.
        const QByteArray fileBefore = ScratchUser::readStore();
        const Look before = LookOf(*form);

        click("Label42");

        QCOMPARE((QStringList{fieldText("Text1"), fieldText("Text2"), fieldText("Text3")}), fields);
        QCOMPARE(sessionTexts(), hours);
        const Look after = LookOf(*form);
        const QString wrongBack =
            WrongColour(*form, ColourKind::Back, back, before.back, after.back);
        QVERIFY2(wrongBack.isEmpty(), qPrintable(wrongBack));
        const QString wrongText =
            WrongColour(*form, ColourKind::Text, text, before.text, after.text);
        QVERIFY2(wrongText.isEmpty(), qPrintable(wrongText));

        QVERIFY2(store.saves.isEmpty(), qPrintable(store.saves.join(", ")));
        // Counts the calls since init() made a new store, so loading the form must not have read
        // it through this store either.
        QCOMPARE(store.reads, 1);
        QCOMPARE(ScratchUser::readStore(), fileBefore);
        QCOMPARE(ScratchUser::storeExists(), !content.isEmpty());
        // The restored zone is not selected in the list, and a later click on Label17 therefore
        // finds no choice.
        QCOMPARE(zoneList()->currentIndex(), -1);
        QVERIFY(!zoneList()->isVisibleTo(form.get()));
        QVERIFY(!form->element("Frame1")->isVisibleTo(form.get()));
    }

    void restoreTwiceEqualsOnce()
    {
        ScratchUser::writeStore("[Settings]\nSaveInText1=2\nSaveInText2=5\nSaveInText3=3\n");
        click("Label42");
        const Look once = LookOf(*form);
        // The second restore starts from colours already applied and must end in the same look.
        click("Label42");
        QCOMPARE(LookOf(*form), once);
    }

    // Clock

    void clockShowsLocalTimeIn24Hours_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << QTime(0, 0, 0) << "00:00:00";
        QTest::newRow("morning") << QTime(9, 5, 3) << "09:05:03";
        QTest::newRow("afternoon") << QTime(13, 0, 0) << "13:00:00";
        QTest::newRow("last second") << QTime(23, 59, 59) << "23:59:59";
    }

    void clockShowsLocalTimeIn24Hours()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // Copies the current default locale. It is put back before the comparison, because a
        // failing QCOMPARE returns at once and would leave the 12-hour locale to the tests that
        // follow.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // 12-hour locale
        form->setClock([time] { return time; });
        form->showClock();
        QLocale::setDefault(previous);
        QCOMPARE(form->element<QLabel>("Label31")->text(), text);
    }

    void clockPassesMidnight()
    {
        QTime now(23, 59, 59);
        // The clock reads the local variable by reference, so assigning to it moves the time the
        // form sees.
        form->setClock([&now] { return now; });
        // Setting the clock source does not fill the caption; showClock() does.
        QCOMPARE(form->element<QLabel>("Label31")->text(), QString());
        form->showClock();
        QCOMPARE(form->element<QLabel>("Label31")->text(), QStringLiteral("23:59:59"));
        now = QTime(0, 0, 0);
        form->showClock();
        QCOMPARE(form->element<QLabel>("Label31")->text(), QStringLiteral("00:00:00"));
    }

    void clockFollowsTheSystemTimeWhenItJumps()
    {
        QTime now(12, 0, 0);
        form->setClock([&now] { return now; });
        for (const auto &[time, text] : {
                 std::pair{QTime(12, 0,  0), "12:00:00"},
                 std::pair{QTime(3,  15, 0), "03:15:00"}, // set back
                 std::pair{QTime(22, 40, 7), "22:40:07"}
        }) {
            now = time;
            // The caption takes the time as it is read, so a step backwards is shown like one
            // forwards.
            form->showClock();
            QCOMPARE(form->element<QLabel>("Label31")->text(), QString::fromLatin1(text));
        }
    }

    void clockTimerFillsTheClock()
    {
        // Relies on the form's own timer and on real time; load() in init() has run, and nothing
        // here calls showClock().
        QTRY_VERIFY_WITH_TIMEOUT(!form->element<QLabel>("Label31")->text().isEmpty(), 2000);
    }

    void unchangedClockRepaintsNothing()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // A period of 0 stops a timer. Without this, a ticker step or a tick of the clock would be
        // counted among the paints.
        form->timer1()->setPeriod(0);
        form->timer3()->setPeriod(0);
        form->setClock([] { return QTime(10, 0, 0); });
        form->showClock();
        form->repaint(); // what is due is painted now, before the counting starts
        PaintCounter paints(*form);
        form->showClock();
        form->showClock();
        // Setting the same text again must cause no paint on any watched element for 50 ms.
        QVERIFY_STAYS(paints.counts.isEmpty(), 50);
        // The counterpart: one second later the text differs and the label is painted, which shows
        // that the counter does see paints.
        form->setClock([] { return QTime(10, 0, 1); });
        form->showClock();
        QTRY_VERIFY(paints.counts.value(QStringLiteral("Label31")) > 0);
    }

    // Ticker

    void tickerRunsTheExactSequence()
    {
        // After k ticks: -3000 + 20k up to 20 short of 8400, then cycles of 846 from -8520.
        const auto expected = [](long k) -> float {
            // At k = 569 the place is 8380. Step 570 would reach 8400, where the ticker starts
            // over at -8520 instead; from there 846 steps of 20 lead to 8400 again.
            if (k < 570)
                return float(-3000 + 20 * k);
            return float(-8520 + 20 * ((k - 570) % 846));
        };
        form->timer1()->setPeriod(0);
        QCOMPARE(form->tickerLeft(), -3000.0f);
        QWidget *ticker = form->element("Label32");
        // Runs through more than a hundred cycles, so an error that builds up would show. The
        // places are whole multiples of 20 and exact as floats, which allows comparing them with
        // !=.
        for (long k = 1; k <= 100000; ++k) {
            form->advanceTicker();
            if (form->tickerLeft() != expected(k) || form->tickerLeft() == 8400.0f)
                QFAIL(qPrintable(QStringLiteral("tick %1: at %2, expected %3")
                                     .arg(k)
                                     .arg(form->tickerLeft())
                                     .arg(expected(k))));
            // The pixel place is the twip place divided by 15 and rounded: -2980 gives -199. The
            // first thousand ticks include the first wrap.
            if (k < 1000 && ticker->x() != qRound(expected(k) / 15.0f))
                QFAIL(qPrintable(QStringLiteral("tick %1: shown at x %2").arg(k).arg(ticker->x())));
        }
    }

    void tickerWrapsWithAJump()
    {
        form->timer1()->setPeriod(0);
        for (int k = 0; k < 569; ++k)
            form->advanceTicker();
        // 569 steps lead from -3000 to 8380, and 8380 / 15 is 558.67, rounded to 559.
        QCOMPARE(form->tickerLeft(), 8380.0f);
        QCOMPARE(form->element("Label32")->x(), 559); // 65 twips of it still in the window
        form->advanceTicker();
        QCOMPARE(form->tickerLeft(), -8520.0f);
        // -8520 / 15 is exactly -568.
        QCOMPARE(form->element("Label32")->x(), -568);
    }

    void pressHoldsTheTicker_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void pressHoldsTheTicker()
    {
        QFETCH(Qt::MouseButton, button);
        Caption *ticker = form->caption("Label32");
        // Waits until more than five steps were taken by the running timer, so the press meets a
        // ticker in motion.
        QTRY_VERIFY(form->tickerLeft() > -2900.0f);
        QTest::mousePress(ticker, button, {}, QPoint(100, 5));
        // The press stops the timer by setting its period to 0; the release sets it back to 1,
        // which the timer raises to its floor.
        QCOMPARE(form->timer1()->period(), 0);
        QVERIFY(!form->timer1()->isRunning());
        // Read after the timer has stopped, so no step can fall between reading and comparing.
        const float held = form->tickerLeft();
        QVERIFY_STAYS(form->tickerLeft() == held, 100);
        QTest::mouseRelease(ticker, button, {}, QPoint(100, 5));
        QCOMPARE(form->timer1()->period(), 1);
        QCOMPARE(form->timer1()->effectiveInterval(), Timer::kFloorMs);
        QTRY_VERIFY(form->tickerLeft() != held);
        const float resumed = form->tickerLeft() - held; // a few steps on from where it stopped
        // The ticker must go on from the held place: forwards, by whole steps of 20, and by fewer
        // than 50 of them, so the time held is not made up for.
        QVERIFY2(resumed > 0 && resumed < 20 * 50 && std::fmod(resumed, 20.0f) == 0.0f,
                 qPrintable(QString::number(resumed)));
    }

    void tickerCatchesUpInOneGo_data()
    {
        QTest::addColumn<long>("before");
        QTest::addColumn<long>("ticks");
        QTest::newRow("inside the first run") << 0L << 100L;
        QTest::newRow("onto the wrap") << 0L << 570L;
        QTest::newRow("past the first wrap") << 10L << 700L;
        QTest::newRow("from the restart") << 570L << 846L;
        // After 1415 steps the ticker stands at -8520 + 845 * 20 = 8380, so a single step has to
        // wrap.
        QTest::newRow("from the last step before a wrap") << 1415L << 1L;
        // Together these are 34480 steps: 570 to the first wrap, 40 full cycles and 70 steps more,
        // which ends at -8520 + 1400 = -7120.
        QTest::newRow("many cycles") << 123L << 846L * 40 + 517;
    }

    void tickerCatchesUpInOneGo()
    {
        QFETCH(long, before);
        QFETCH(long, ticks);
        TickerPosition stepped, jumped;
        for (long k = 0; k < before; ++k)
            stepped.advance();
        // Both start from the same place; one then takes the steps singly and the other in one
        // call, and they must end together.
        jumped = stepped;
        for (long k = 0; k < ticks; ++k)
            stepped.advance();
        jumped.advanceBy(ticks);
        QCOMPARE(jumped.left(), stepped.left());
    }

    void nothingRunsWhileUnseen_data()
    {
        QTest::addColumn<Unseen>("how");
        QTest::addColumn<bool>("held");
        QTest::newRow("hidden, scrolling") << Unseen::Hidden << false;
        QTest::newRow("minimised, scrolling") << Unseen::Minimised << false;
        QTest::newRow("hidden, held") << Unseen::Hidden << true;
    }

    // Unseen, no timer wakes the program; seen again, the ticker is where it would be had it
    // scrolled on (or held) all along, and the clock shows the time now.
    void nothingRunsWhileUnseen()
    {
        QFETCH(Unseen, how);
        QFETCH(bool, held);
        qint64 &now = tickerNow;
        Form1 &shown = timedForm();
        QVERIFY(shown.load());
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        Caption *ticker = shown.caption("Label32");
        QLabel *clock = shown.element<QLabel>("Label31");
        // 100 whole steps and 7 ms over, so the rest of an unfinished step is carried through the
        // time unseen.
        now = 100 * 16 + 7;
        QTRY_COMPARE(shown.tickerLeft(), -3000.0f + 100 * 20);
        QTRY_COMPARE(clock->text(), QStringLiteral("09:00:00"));
        // The button is not released again in this case, so the ticker is still held when the
        // window comes back.
        if (held)
            QTest::mousePress(ticker, Qt::LeftButton, {}, QPoint(100, 5));

        if (how == Unseen::Hidden)
            shown.hide();
        else
            shown.showMinimized();
        // In the held case the press has already stopped this timer, and what remains to be shown
        // is that the clock's timer stops as well.
        QTRY_VERIFY(!shown.timer1()->isRunning());
        QVERIFY(!shown.timer3()->isRunning());
        now += 10000; // 625 steps of 16 ms
        wallNow = QTime(9, 0, 10);
        // Although the time has moved on by ten seconds, neither ticker nor clock follows while
        // the window is unseen: -3000 + 100 * 20 is still -1000.
        QVERIFY_STAYS(shown.tickerLeft() == -1000.0f, 50);
        QCOMPARE(clock->text(), QStringLiteral("09:00:00"));

        if (how == Unseen::Hidden)
            shown.show();
        else
            shown.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QTRY_VERIFY(shown.timer3()->isRunning());
        // Being seen again restarts the clock in each case, but the ticker just when it is not
        // held.
        QCOMPARE(shown.timer1()->isRunning(), !held);
        TickerPosition expected;
        // Scrolling, 11607 ms make 725 whole steps: 570 to the wrap and 155 beyond, which is -8520
        // + 3100 = -5420. Held, the ticker stays at its first 100 steps.
        for (int k = 0; k < (held ? 100 : 725); ++k)
            expected.advance();
        QCOMPARE(shown.tickerLeft(), expected.left());
        QCOMPARE(ticker->x(), qRound(expected.left() / 15.0f));
        QCOMPARE(clock->text(), QStringLiteral("09:00:10"));
    }

    // The ticker's steps fall every 16 ms of the time it scrolls; time held does not count.
    void heldTimeIsNotTickerTime()
    {
        qint64 &now = tickerNow;
        Form1 &timed = timedForm();
        QVERIFY(timed.load());
        Caption *ticker = timed.caption("Label32");
        // 40 whole steps and 15 ms, one millisecond short of the next. A hold that counted even in
        // part would show at once as an extra step.
        now = 40 * 16 + 15;
        QTRY_COMPARE(timed.tickerLeft(), -3000.0f + 40 * 20);
        QTest::mousePress(ticker, Qt::RightButton, {}, QPoint(100, 5));
        now += 5000;
        QTest::mouseRelease(ticker, Qt::RightButton, {}, QPoint(100, 5));
        // Had the 5000 ms counted, the ticker would have gone on by more than 300 steps on
        // release.
        QCOMPARE(timed.tickerLeft(), -3000.0f + 40 * 20);
        now += 10 * 16;
        QTRY_COMPARE(timed.tickerLeft(), -3000.0f + 50 * 20);
    }

    void timersSleepWhileNothingChanges()
    {
        qint64 &now = tickerNow;
        Form1 &timed = timedForm();
        // A quarter of a second past the full second, from which the clock's interval below
        // follows.
        wallNow = QTime(10, 0, 0, 250);
        QVERIFY(timed.load());
        // After the wrap the caption spends 276 steps wholly left of the window.
        now = 570 * 16;
        QTRY_COMPARE(timed.tickerLeft(), -8520.0f);
        QVERIFY(timed.timer1()->isRunning());
        // One interval covers the steps out of view: 276 steps of 20 lead from -8520 to -3000
        // without the timer waking in between.
        QCOMPARE(timed.timer1()->effectiveInterval(), 276 * 16);
        // The clock's caption next changes at the second.
        QTRY_COMPARE(timed.element<QLabel>("Label31")->text(), QStringLiteral("10:00:00"));
        // 1000 - 250 ms are left until the caption has to change.
        QCOMPARE(timed.timer3()->effectiveInterval(), 750);
    }

    // The step of the wrap moves the caption out of the window like any other step; only then
    // does the timer sleep, through the steps in which it stands wholly outside.
    void tickerLeavesTheWindowAtTheWrap()
    {
        qint64 &now = tickerNow;
        Form1 &timed = timedForm();
        QVERIFY(timed.load());
        QWidget *ticker = timed.element("Label32");
        // One step before the wrap, at -3000 + 569 * 20 = 8380.
        now = 569 * 16;
        QTRY_COMPARE(timed.tickerLeft(), 8380.0f);
        QCOMPARE(ticker->x(), 559); // its last place in view
        // The caption is still in view, so the timer may not sleep yet: the next step has to be
        // drawn on time.
        QCOMPARE(timed.timer1()->effectiveInterval(), Timer::kFloorMs);
        now = 570 * 16;
        QTRY_COMPARE(ticker->x(), -568);
        QCOMPARE(timed.tickerLeft(), -8520.0f);
        // The long interval is set after the step that moved the caption out, not together with
        // the last step in view.
        QCOMPARE(timed.timer1()->effectiveInterval(), 276 * Timer::kFloorMs);
    }

    void tickerStepRepaintsOnlyItsStrip()
    {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Both timers are stopped, so the single step made below is the only change there is to
        // paint.
        form->timer1()->setPeriod(0);
        form->timer3()->setPeriod(0);
        // 300 steps lead to -3000 + 6000 = 3000, which is 200 pixels from the left.
        for (int k = 0; k < 300; ++k) // well inside the window
            form->advanceTicker();
        form->repaint(); // what is due is painted now, before the counting starts
        PaintCounter paints(*form);
        // Taken before the step, so that its union with the place afterwards covers both what the
        // caption uncovers and what it newly covers. Here the step moves it from 200 to 201.
        const QRect before = form->element("Label32")->geometry();
        form->advanceTicker();
        QTRY_VERIFY2(!paints.painted.isEmpty(), "the step was not painted at all");
        const QRect after = form->element("Label32")->geometry();
        // Only the columns under the caption's place before and after the step are painted
        // again, by the ticker's row alone: no other element, and not the form beneath, now or
        // in a repaint that comes a little later.
        QVERIFY_STAYS(paints.counts.keys() == QStringList{QStringLiteral("TickerRow")} &&
                          (paints.painted - (before | after)).isEmpty(),
                      50);
    }
};

QTEST_MAIN(BehaviourTest)
#include "behaviour_test.moc"
