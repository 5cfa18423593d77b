#pragma once

#include <QTextDocument>

// The laid-out Markdown of a system notice. It loads no resource at all: no local file, no
// qrc file, no data: image, no style sheet; images and background images are dropped from
// the text, so a notice shows its words only. toHtml() of a notice is therefore safe to
// hand to a rich-text label: nothing in it names a resource to load.
// GUI thread only.
class NoticeDocument : public QTextDocument
{
public:
    explicit NoticeDocument(QObject* parent = nullptr);

    // Replaces the text with the Markdown (GitHub dialect), images dropped.
    void setNotice(const QString& markdown);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void dropImages();
};
