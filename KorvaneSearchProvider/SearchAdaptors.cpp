/*
 * Two D-Bus adaptors, each created as a child of a SearchProvider, whose exported methods forward
 * straight to that provider. The provider does the caller checks, the searching and the error
 * replies. Arguments the provider does not use are dropped here: the shell's previous results, the
 * activation terms and the timestamps.
 */
#include "KorvaneSearchProvider/SearchAdaptors.h"

#include "KorvaneSearchProvider/SearchProvider.h"

namespace korvane {

ShellSearchProviderAdaptor::ShellSearchProviderAdaptor(SearchProvider* provider)
    : QDBusAbstractAdaptor(provider), provider_(*provider) {}

QStringList ShellSearchProviderAdaptor::GetInitialResultSet(const QStringList& terms) {
    return provider_.initialResultSet(terms);
}

QStringList ShellSearchProviderAdaptor::GetSubsearchResultSet(const QStringList&,
                                                              const QStringList& terms) {
    // A fresh search: the narrowed results of the previous set would miss commands that
    // only the longer terms put among the newest ten.
    return provider_.subsearchResultSet(terms);
}

QList<QVariantMap> ShellSearchProviderAdaptor::GetResultMetas(const QStringList& identifiers) {
    return provider_.resultMetas(identifiers);
}

void ShellSearchProviderAdaptor::ActivateResult(const QString& identifier, const QStringList&,
                                                uint) {
    provider_.activateResult(identifier);
}

void ShellSearchProviderAdaptor::LaunchSearch(const QStringList& terms, uint) {
    provider_.launchSearch(terms);
}

AutomationSearchAdaptor::AutomationSearchAdaptor(SearchProvider* provider)
    : QDBusAbstractAdaptor(provider), provider_(*provider) {}

QStringList AutomationSearchAdaptor::Search(const QString& query, qlonglong limit,
                                            QString& sentence) {
    // sentence is a D-Bus out argument: the provider fills it, and it is sent back after the
    // returned command list.
    return provider_.search(query, limit, sentence);
}

}  // namespace korvane
