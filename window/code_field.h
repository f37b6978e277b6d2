#pragma once

#include <QString>
#include <QWidget>

namespace window {

// A hidden field that holds one of the remembered codes. Nobody sees it or types into it, so it
// is no line editor: one would bring all of Qt's editing into the running widget's memory (a
// third of a megabyte) to hold three numbers.
class CodeField : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    const QString &text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged(m_text);
    }

    // Kept as the layout gives it, for whoever shows the field one day.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace window
