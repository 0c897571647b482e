#include "app/core/update/server_api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

#ifndef VELARIN_UPDATE_ORIGIN
#define VELARIN_UPDATE_ORIGIN "https://updates.example.com"
#endif

namespace velarin::app {
namespace {

// The members of a JSON object in the order the text gives them, each as its name and its raw value
// text. `json` must be valid JSON (QJsonDocument accepted it): the scan only finds where values end.
std::vector<std::pair<QString, QByteArray>> membersInOrder(const QByteArray& json) {
    std::vector<std::pair<QString, QByteArray>> members;
    qsizetype at = 0;
    const qsizetype n = json.size();
    auto skipSpace = [&] {
        while (at < n && (json[at] == ' ' || json[at] == '\t' || json[at] == '\n' || json[at] == '\r')) ++at;
    };
    auto skipString = [&] {  // at the opening quote
        for (++at; at < n && json[at] != '"'; ++at)
            if (json[at] == '\\') ++at;
        ++at;
    };
    auto skipValue = [&] {
        if (at < n && json[at] == '"') return skipString();
        int depth = 0;
        while (at < n) {
            const char c = json[at];
            if (c == '"') {
                skipString();
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') {
                if (depth == 0) return;
                if (--depth == 0) {
                    ++at;
                    return;
                }
            }
            if (c == ',' && depth == 0) return;
            ++at;
        }
    };
    skipSpace();
    if (at >= n || json[at] != '{') return members;
    ++at;
    while (true) {
        skipSpace();
        if (at >= n || json[at] != '"') return members;
        const qsizetype nameStart = at;
        skipString();
        const QByteArray nameText = "[" + json.mid(nameStart, at - nameStart) + "]";
        const QString name = QJsonDocument::fromJson(nameText).array().at(0).toString();
        skipSpace();
        ++at;  // the colon
        skipSpace();
        const qsizetype valueStart = at;
        skipValue();
        members.emplace_back(name, json.mid(valueStart, at - valueStart).trimmed());
        skipSpace();
        if (at >= n || json[at] != ',') return members;
        ++at;
    }
}

// The failure the server's answer describes (its "ok" is not true); `body` is the answer's text.
ApiException refusal(const QJsonObject& answer, const QByteArray& body, int status) {
    QString message = QStringLiteral("Request failed");
    if (answer.value("message").isString()) {
        message = answer.value("message").toString();
    } else if (answer.value("errors").isObject() && !answer.value("errors").toObject().isEmpty()) {
        // The first error as the server wrote them (QJsonObject sorts its keys), in its text form: a
        // text as it is, anything else as compact JSON.
        QByteArray errorsText;
        for (const auto& [name, raw] : membersInOrder(body))
            if (name == QLatin1String("errors")) errorsText = raw;  // a repeated key: the last one counts
        const std::vector<std::pair<QString, QByteArray>> errors = membersInOrder(errorsText);
        QJsonValue first = *answer.value("errors").toObject().begin();
        if (!errors.empty()) first = QJsonDocument::fromJson("[" + errors.front().second + "]").array().at(0);
        const QByteArray wrapped = QJsonDocument(QJsonArray{first}).toJson(QJsonDocument::Compact);
        message = first.isString() ? first.toString() : QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    const QString code = answer.value("code").isString() ? answer.value("code").toString() : QStringLiteral("error");
    return ApiException(message, code, status);
}

}  // namespace

QString ServerApi::origin() {
    const QString fromEnvironment = qEnvironmentVariable("VELARIN_UPDATE_ORIGIN");
    return fromEnvironment.isEmpty() ? QStringLiteral(VELARIN_UPDATE_ORIGIN) : fromEnvironment;
}

bool isWebUrl(const QString& url) {
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty() && (scheme == "http" || scheme == "https");
}

QFuture<QJsonObject> ServerApi::request(const QByteArray& method, const QString& path, const std::optional<QUrlQuery>& query,
                                        const std::optional<QJsonObject>& body) {
    auto promise = std::make_shared<QPromise<QJsonObject>>();
    promise->start();
    QFuture<QJsonObject> future = promise->future();

    QUrl url(base_ + '/' + path);
    if (query) url.setQuery(*query);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("User-Agent", QByteArray("Velarin/") + kUpdatePlatform);
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }

    // One client per request, closed as soon as the request ends.
    auto* client = new QNetworkAccessManager();
    QNetworkReply* reply = client->sendCustomRequest(request, method, payload);
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // The response must begin within the connection time plus the response time. Qt 6.4 does not say
    // when the connection stands (requestSent is not emitted there); where it does, the response time
    // starts from that moment.
    deadline->start(connectTimeoutMs_ + responseTimeoutMs_);
    QObject::connect(reply, &QNetworkReply::requestSent, deadline,
                     [deadline, wait = responseTimeoutMs_] { deadline->start(wait); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, deadline, [deadline] { deadline->stop(); });
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] { reply->abort(); });

    QObject::connect(reply, &QNetworkReply::finished, reply, [promise, reply, client] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        const bool transportFailed = reply->error() != QNetworkReply::NoError && status == 0;
        const QString transportError = reply->errorString();
        reply->deleteLater();
        client->deleteLater();
        try {
            if (transportFailed) throw ApiException(transportError, QStringLiteral("network"), 0);
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = utf8(bytes);
            if (utf8.hasError()) throw ApiException(QStringLiteral("Unexpected server response (%1)").arg(status), "error", status);
            const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
            if (!document.isObject())
                throw ApiException(QStringLiteral("Unexpected server response (%1)").arg(status), "error", status);
            const QJsonObject answer = document.object();
            if (answer.value("ok") != QJsonValue(true)) throw refusal(answer, text.toUtf8(), status);
            promise->addResult(answer);
        } catch (const ApiException&) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

}  // namespace velarin::app
