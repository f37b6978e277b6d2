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

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

} // namespace window
