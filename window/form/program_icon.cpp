/*
 * Builds an icon that holds only sizes and paths. ProgramIcon reads the header of each
 * sub-folder's PNG and gives the list to an engine, which decodes a file only when a picture is
 * asked for. Painting goes through pixmap(), and bestFor() picks the file for it and for
 * actualSize(), so both go by the same choice.
 */
#include "program_icon.h"

#include <QDir>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <utility>
#include <vector>

namespace window {

namespace {

// Read as PNG and nothing else: otherwise Qt loads every image plugin it has to ask each one
// whether it can read the file. With `headerOnly`, only the size is read.
std::pair<QSize, QImage> ReadPng(const QString &path, bool headerOnly)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    if (headerOnly)
        return {reader.size(), QImage()};
    QImage image = reader.read();
    return {image.size(), image};
}

class DrawnSizesEngine : public QIconEngine {
public:
    explicit DrawnSizesEngine(std::vector<std::pair<QSize, QString>> files)
        : m_files(std::move(files))
    {}

    QIconEngine *clone() const override { return new DrawnSizesEngine(m_files); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const auto &[size, path] : m_files)
            sizes << size;
        return sizes;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const QSize drawn = bestFor(size).first;
        // Shrinks but does not enlarge: asked for 24, a 32 picture gives 24; asked for 512, a 256
        // one stays 256.
        return drawn.isEmpty() ? QSize() : drawn.scaled(size, Qt::KeepAspectRatio).boundedTo(drawn);
    }

    // A drawn size exactly, or the nearest larger one scaled down smoothly.
    QPixmap pixmap(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const auto &[drawn, path] = bestFor(size);
        if (path.isEmpty())
            return QPixmap();
        QPixmap picture = QPixmap::fromImage(ReadPng(path, false).second);
        if (drawn.width() > size.width() || drawn.height() > size.height())
            picture = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device()->devicePixelRatioF();
        // Asks for device pixels: a 24 rectangle at ratio 2 needs a 48 picture, which the ratio
        // set on it then draws 24 wide.
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect.topLeft(), picture);
    }

private:
    // The smallest file that covers the size, or else the widest. The first file is taken whatever
    // its size, and later ones replace it: for 24, with 128, 16, 256, 32 in turn, 128 gives way to
    // 32. Without files the path stays empty, which pixmap() answers with a null picture.
    std::pair<QSize, QString> bestFor(const QSize &size) const
    {
        std::pair<QSize, QString> best;
        for (const auto &file : m_files) {
            const bool covers =
                file.first.width() >= size.width() && file.first.height() >= size.height();
            const bool bestCovers =
                best.first.width() >= size.width() && best.first.height() >= size.height();
            if (best.second.isEmpty() ||
                (covers && (!bestCovers || file.first.width() < best.first.width())) ||
                (!covers && !bestCovers && file.first.width() > best.first.width()))
                best = file;
        }
        return best;
    }

    std::vector<std::pair<QSize, QString>> m_files;
};

} // namespace

QIcon ProgramIcon(const QString &folder, const QString &file)
{
    std::vector<std::pair<QSize, QString>> files;
    const QDir theme(folder);
    for (const QString &size : theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString path = theme.filePath(size + QLatin1Char('/') + file);
        const QSize drawn = ReadPng(path, true).first;
        // A sub-folder without a readable PNG of that name gives an invalid size and is left out.
        if (drawn.isValid())
            files.emplace_back(drawn, path);
    }
    // The icon takes ownership of the engine.
    return QIcon(new DrawnSizesEngine(std::move(files)));
}

} // namespace window
