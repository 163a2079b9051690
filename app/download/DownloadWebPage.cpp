/*
 * Picks the implementation behind each sign-in page. create() tries the factory set through
 * setFactory() first, then the maker registered by a web backend, and falls back to a page that
 * only shows a message. Both slots are function-local statics, so they are built on first use and
 * a registration made during static initialisation finds them ready.
 */
#include "download/DownloadWebPage.h"

#include <QLabel>

#include "controls/services/LocalizedText.h"
#include "download/detail/DownloadWebBackend.h"
#include "foundation/Dispatch.h"

namespace {

// Without a web engine nothing is loaded: the page keeps no address, so its cookie query finds nothing.
class NullWebPage : public DownloadWebPage {
public:
    explicit NullWebPage(QWidget* parent)
    {
        // A hidden page has nowhere to put the message, so label_ stays null and view() returns
        // null.
        if (!parent) return;
        auto* label = new QLabel(app_detail::localizedString(QStringLiteral("Signing in needs Qt WebEngine.")), parent);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #A8A8B0; font-size: 14px;"));
        label_ = label;
    }
    void load(const QUrl&) override {}
    QUrl url() const override { return {}; }
    QWidget* view() const override { return label_; }

private:
    QWidget* label_ = nullptr;
};

DownloadWebPage::Factory& factoryOverride()
{
    static DownloadWebPage::Factory factory;
    return factory;
}

download_detail::WebBackend& backend()
{
    static download_detail::WebBackend engine;
    return engine;
}

} // namespace

bool download_detail::registerWebBackend(WebBackend engine)
{
    // Replaces the whole backend, both the page maker and the cookie store opener. The constant
    // true lets a call initialise a namespace-scope variable.
    backend() = std::move(engine);
    return true;
}

std::unique_ptr<DownloadWebPage> DownloadWebPage::create(QWidget* parent)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (factoryOverride()) return factoryOverride()(parent);
    if (backend().createPage) return backend().createPage(parent);
    return std::make_unique<NullWebPage>(parent);
}

bool DownloadWebPage::canShowSites()
{
    return factoryOverride() != nullptr || backend().createPage != nullptr;
}

void DownloadWebPage::setFactory(Factory factory)
{
    Q_ASSERT(DispatchQueue::isMainThread());
    factoryOverride() = std::move(factory);
}

void DownloadWebPage::prepareCookieStore()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (backend().prepareCookieStore) backend().prepareCookieStore();
}

bool DownloadWebPage::isWebLink(const QUrl& link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && !link.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
