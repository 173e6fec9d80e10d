#pragma once
// The header banner: a band across the top of the main dialog with an icon at
// the left, a bold title line and a smaller subtitle below it. It is not part
// of the dialog template; the dialog creates it last, which makes the dialog
// taller by the banner's height, and then moves its other controls below it.
#include "platform/basic_types.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPoint>
#include <QString>
#include <QWidget>

class QPainter;
class QRect;

class CBannerWnd : public QWidget
{
    Q_OBJECT
public:
    // Builds the object only; the banner's window exists once CreateBanner
    // has placed it in a parent. Until then the setters just store.
    CBannerWnd();
    ~CBannerWnd() override;
    CBannerWnd(const CBannerWnd&) = delete;
    CBannerWnd& operator=(const CBannerWnd&) = delete;

    // Each stores its value and repaints the banner if it has a window.
    void SetTitle(const QString& strTitle);
    void SetSubtitle(const QString& strSubtitle);
    // A null icon means no icon; the text keeps its place all the same.
    void SetBannerIcon(const QIcon& icon);

    // Height rule: the banner becomes at least as high as the icon with its
    // margins and the two text lines with theirs. Does not resize a banner
    // that already has its window.
    void SetHeight(int nHeight);

    // Applies the height rule, grows pParent (a top-level window with its
    // geometry set) downward by m_nHeight and places the banner as a visible
    // child at (-1, -1), as wide as the parent's whole window (frame
    // included, and at least 2 pixels wider than its client area, so the
    // banner's right frame line never shows) and m_nHeight high. Does nothing
    // for a null parent or when the banner already has its window.
    void CreateBanner(QWidget* pParent);

    // Moves every other child widget of pParent by (+1, +m_nHeight + 1):
    // positions are taken relative to the banner, whose origin lies at
    // (-1, -1) of the parent. Call after CreateBanner with the same parent;
    // does nothing if the banner has no window in pParent.
    void MoveSiblingsDown(QWidget* pParent);

    // Makes the title and subtitle fonts dScale times their first heights
    // (15 and 13 pixels), rounded, so they keep their proportion to a dialog
    // font that is that much larger than the one the banner was drawn for.
    // A scale below 1 counts as 1. Call before CreateBanner, whose height
    // rule then makes room for them.
    void ScaleFontHeights(double dScale);

    // Face "Tahoma" (fontconfig picks a stand-in where it is missing), the
    // given weight (400 normal, 700 bold) and a cell height of nHeight pixels.
    // The cell height includes the internal leading, so the pixel size is the
    // largest one whose ascent + descent still fits into nHeight.
    void CreateBannerFont(QFont& font, int nWeight, int nHeight);

    // The whole painting of the banner into rcClient; the frame colours and
    // the colour of the bottom strip come from palPaint. Unless
    // m_bCustomFonts is set, both fonts are first set to the ones made for
    // m_nTitleHeight and m_nSubtitleHeight, which are made again only when
    // those heights change. Usable on any painter, e.g. one on a QImage.
    void PaintBanner(QPainter& painter, const QRect& rcClient, const QPalette& palPaint);

    // TRUE once CreateBanner has made the banner a child of its parent.
    BOOL HasWindow() const { return m_bHasWindow; }

    static constexpr int kTitleHeight = 15;
    static constexpr int kSubtitleHeight = 13;
    int m_nTitleHeight = kTitleHeight;       // title font and title line, pixels
    int m_nSubtitleHeight = kSubtitleHeight; // subtitle font, pixels
    int m_nHeight = 60;          // banner height; raised by SetHeight
    int m_cxIcon;                // width of the icon column (system icon width)
    int m_cyIcon;                // icon height for the height rule
    int m_cxEdge;                // bottom strip the background fill leaves out
    int m_nBorder = 1;
    int m_nMargin = 15;          // icon position, title top, right text inset
    int m_nTitleIndent = 10;     // gap between icon column and text
    int m_nSubtitleIndent = 10;  // extra subtitle indent (or right inset)
    int m_nAlign = 0;            // 0 left, 1 centre, 2 right
    BOOL m_bCustomFonts = FALSE; // FALSE: fonts follow the two heights at every paint
    BOOL m_bIconColumn = TRUE;   // text right of the icon column even without icon
    QIcon m_iconBanner;         // a copy; null when no icon is set
    QFont m_fontTitle;
    QFont m_fontSubtitle;
    QString m_strTitle;
    QString m_strSubtitle;
    QColor m_crBack;             // background, read once at construction
    QColor m_crText;             // text colour read with m_crBack, so the pair stays legible

signals:
    // A right click in the banner, in global coordinates: the dialog opens
    // its own system menu there.
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;

private:
    void Repaint();
    // Sets both fonts to the ones made for the current heights, making them
    // first if the heights changed since they were last made.
    void UseMadeFonts();

    BOOL m_bHasWindow = FALSE;
    // The fonts made for the heights beside them; -1: none made yet.
    QFont m_fontMadeTitle;
    QFont m_fontMadeSubtitle;
    int m_nMadeTitleHeight = -1;
    int m_nMadeSubtitleHeight = -1;
};

// Draws text into rcText as the platform's word-breaking text output does for
// an edit control: lines break at word boundaries (inside a word only when it
// is wider than the line), only lines that fit whole are drawn (the first one
// always, clipped), and when text is left over the last drawn line ends in an
// ellipsis. nAlign is 0 left, 1 centre, 2 right. Each line's extent is filled
// with crBack before its glyphs are drawn in crText. Returns the number of
// lines drawn.
int DrawBannerText(QPainter& painter, const QRect& rcText, const QString& strText, const QFont& font,
                   int nAlign, const QColor& crText, const QColor& crBack);
