#pragma once
// Splits a terminal-style text stream into printable text, line controls and
// escape sequences. The state lives between calls, so a sequence cut across
// two reads is understood whole. Every sequence is consumed: CSI sequences
// are handed on (the caller acts on the few it shows), OSC strings (window
// titles, hyperlink envelopes), DCS/APC/PM/SOS strings and two- or
// three-character escapes (charset selection, keypad modes) vanish.
//
// A line feed inside an unfinished sequence ends the sequence, so a stray
// ESC never swallows the rest of a build log; so does a CSI sequence that
// grows beyond any real one. A string (OSC, DCS...) is consumed however long
// it is, up to its terminator or a line feed.
#include <QtGlobal>

class IEscapeSink
{
public:
    virtual ~IEscapeSink() = default;
    // Printable text (tabs included); never empty.
    virtual void OnText(const char16_t* p, qsizetype n) = 0;
    virtual void OnLineFeed() = 0;
    // Printable text (possibly none) and the line feed after it, p[n]: most
    // of a build log arrives this way, and a sink may take it in one step.
    virtual void OnLine(const char16_t* p, qsizetype n)
    {
        if (n > 0)
            OnText(p, n);
        OnLineFeed();
    }
    virtual void OnCarriageReturn() = 0;
    // A complete CSI sequence: its parameter characters (digits, ';', ':'),
    // whether it had a private marker ('<', '=', '>', '?') or intermediate
    // characters, and its final character.
    virtual void OnCsi(const char16_t* pParams, int nParams, bool bPrivate, char16_t chFinal) = 0;
};

class CEscapeParser
{
public:
    void Feed(const char16_t* p, qsizetype n, IEscapeSink& sink);
    // Forgets a sequence in progress.
    void Reset();
    // TRUE between sequences, where a reader may start afresh.
    bool IsGround() const { return m_eState == kGround; }

private:
    enum EState : quint8 { kGround, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };

    void FeedSpecial(char16_t ch, IEscapeSink& sink);

    EState m_eState = kGround;
    bool m_bPrivate = false;
    bool m_bOscString = false; // kString/kStringEscape belong to an OSC (BEL ends it too)
    int m_nParams = 0;
    int m_nSwallowed = 0;
    static constexpr int kMaxParams = 64;
    char16_t m_szParams[kMaxParams] = {};
};

// The index of the first character at or after i that is a control character
// (below 0x20, or DEL), or n when there is none.
qsizetype FindControl(const char16_t* p, qsizetype i, qsizetype n);
