#pragma once

#include <QDBusAbstractAdaptor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace korvane {

class SearchProvider;

// org.gnome.Shell.SearchProvider2, the interface through which the desktop's search (GNOME
// Shell's overview) asks for results as the user types. Result identifiers are history row
// identifiers.
class ShellSearchProviderAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Shell.SearchProvider2")

  public:
    explicit ShellSearchProviderAdaptor(SearchProvider* provider);

  public slots:
    QStringList GetInitialResultSet(const QStringList& terms);
    QStringList GetSubsearchResultSet(const QStringList& previousResults, const QStringList& terms);
    QList<QVariantMap> GetResultMetas(const QStringList& identifiers);
    void ActivateResult(const QString& identifier, const QStringList& terms, uint timestamp);
    void LaunchSearch(const QStringList& terms, uint timestamp);

  private:
    SearchProvider& provider_;
};

// org.korvane.Korvane.Search: the history search for scripts and automation tools, answered
// with the command lines and a sentence that says how many were found.
class AutomationSearchAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.korvane.Korvane.Search")
    // Written out so that the results carry their names for people who introspect it.
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.korvane.Korvane.Search\">\n"
                "    <method name=\"Search\">\n"
                "      <arg direction=\"in\" type=\"s\" name=\"query\"/>\n"
                "      <arg direction=\"in\" type=\"x\" name=\"limit\"/>\n"
                "      <arg direction=\"out\" type=\"as\" name=\"commands\"/>\n"
                "      <arg direction=\"out\" type=\"s\" name=\"sentence\"/>\n"
                "    </method>\n"
                "  </interface>\n")

  public:
    explicit AutomationSearchAdaptor(SearchProvider* provider);

  public slots:
    QStringList Search(const QString& query, qlonglong limit, QString& sentence);

  private:
    SearchProvider& provider_;
};

}  // namespace korvane
