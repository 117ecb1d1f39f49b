#pragma once

#include <QNetworkAccessManager>

// The pages' network access manager: takes over the cache and proxy of the manager a page
// came with.
class NetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    NetworkAccessManager(QNetworkAccessManager* oldManager, QObject* parent = nullptr);
};
