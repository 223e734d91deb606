/*
 * Wraps a style so that the two toolbar extension-button icons are not read when a widget asks for
 * them, but only when one is first drawn, measured or named. DeferredIconStyle::standardIcon hands
 * those two back as icons backed by a DeferredIconEngine, which keeps the base style and which
 * icon was asked for. The engine's drawing, size and name calls all go through icon(), which asks
 * the style once and caches the answer. deferUnshownIcons puts this wrapper round the
 * application's current style.
 */
#include "deferred_icon_style.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>

namespace {

// An icon of a style read when first asked for anything but that it exists.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The scale is passed on so the pixmap is made for the requested device pixel ratio.
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // (Asked before anything is drawn: the styles have these icons.)
    bool isNull() override { return read_ && icon_.isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override
    {
        // A copy takes the cached icon and the read flag, so cloning an engine that has already
        // read the icon does not ask the style again.
        auto* copy = new DeferredIconEngine(style_, which_);
        copy->icon_ = icon_;
        copy->read_ = read_;
        return copy;
    }

private:
    // Reads the style's icon on first use and keeps it; later calls return the cached icon even if
    // the style gave back a null one.
    const QIcon& icon()
    {
        if (!read_) {
            read_ = true;
            // (The style outlives its icons but for the application's last moments.)
            const QStyle* style = style_ ? style_.data() : QApplication::style();
            icon_ = style->standardIcon(which_);
        }
        return icon_;
    }

    // The guarded pointer goes null if the base style is deleted, and icon() then asks the
    // application's current style instead.
    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
    bool read_ = false;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(const QString& key) : QProxyStyle(key) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // Only these two icons are deferred; the engine asks the base style for the real icon later,
    // so this proxy is not asked a second time.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIconEngine(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

void deferUnshownIcons()
{
    // The proxy is built from the current style's name, so a new base style of the same kind is
    // made behind it; the application takes ownership of the new style.
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));
}
