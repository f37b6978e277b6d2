#pragma once

#include <QWidget>

namespace window {

// A captioned frame that holds captions of its own; it is a window of its own kind, so it
// covers every caption of the form beneath it.
class Panel : public QWidget {
    Q_OBJECT
public:
    explicit Panel(QWidget *parent);

    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

protected:
    void paintEvent(QPaintEvent *event) override;
    // While it is shown, what it covers is kept from screen readers (CoverChanged).
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_caption;
};

} // namespace window
