#pragma once

// Reads a zip file back through minizip's unzip API for the writer tests.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <unzip.h>

struct ZipEntry {
    QString name;
    int method = -1;
    qint64 centralExtra = -1;
    int localExtra = -1;
    qint64 comment = -1;
    quint64 dosDate = 0;
    quint64 externalAttributes = 0;
    QByteArray data;
};

// Every entry in archive order; empty when the file is no readable zip.
inline QList<ZipEntry> readZip(const QString& path)
{
    QList<ZipEntry> entries;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip) {
        return entries;
    }
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[512] = {};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK
            || unzOpenCurrentFile(zip) != UNZ_OK) {
            entries.clear();
            break;
        }
        ZipEntry entry;
        entry.name = QString::fromUtf8(name);
        entry.method = int(info.compression_method);
        entry.centralExtra = qint64(info.size_file_extra);
        entry.localExtra = unzGetLocalExtrafield(zip, nullptr, 0);
        entry.comment = qint64(info.size_file_comment);
        entry.dosDate = info.dosDate;
        entry.externalAttributes = info.external_fa;
        char buffer[8192];
        int read = 0;
        while ((read = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0) {
            entry.data.append(buffer, read);
        }
        if (unzCloseCurrentFile(zip) != UNZ_OK || read < 0) {
            entries.clear();
            break;
        }
        entries << entry;
    }
    unzClose(zip);
    return entries;
}

inline QStringList entryNames(const QList<ZipEntry>& entries)
{
    QStringList names;
    for (const ZipEntry& entry : entries) {
        names << entry.name;
    }
    return names;
}

inline QByteArray entryData(const QList<ZipEntry>& entries, const QString& name)
{
    for (const ZipEntry& entry : entries) {
        if (entry.name == name) {
            return entry.data;
        }
    }
    return QByteArray();
}

// An empty text when the document is well-formed XML, else the parser's complaint.
inline QString xmlError(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    return reader.hasError() ? reader.errorString() : QString();
}

// The text of every element with the qualified name, in document order.
inline QStringList elementTexts(const QByteArray& document, const QString& qualifiedName)
{
    QStringList texts;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == qualifiedName) {
            texts << reader.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    return texts;
}

// The value of one attribute on every element with the qualified name, in document order.
inline QStringList attributeValues(const QByteArray& document, const QString& qualifiedName, const QString& attribute)
{
    QStringList values;
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.qualifiedName() == qualifiedName) {
            values << reader.attributes().value(attribute).toString();
        }
    }
    return values;
}
