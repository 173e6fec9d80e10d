#pragma once
// What the two halves of CHistoryDatabase share (HistoryDatabase.cpp: opening,
// repair and recording; HistoryQueries.cpp: the questions): one statement
// for one query, finalized when it goes out of scope.
#include <sqlite3.h>

#include <QtGlobal>

#include <string>

// A statement for one query, finalized when it goes out of scope.
class CQuery
{
public:
    CQuery(sqlite3* pDb, const char* pszSql) { m_nPrepare = sqlite3_prepare_v2(pDb, pszSql, -1, &m_pStmt, nullptr); }
    ~CQuery() { sqlite3_finalize(m_pStmt); }
    CQuery(const CQuery&) = delete;
    CQuery& operator=(const CQuery&) = delete;

    bool Prepared() const { return m_nPrepare == SQLITE_OK; }
    void Bind(int nIndex, const std::string& str) { sqlite3_bind_text(m_pStmt, nIndex, str.data(), static_cast<int>(str.size()), SQLITE_TRANSIENT); }
    void Bind(int nIndex, qint64 n) { sqlite3_bind_int64(m_pStmt, nIndex, n); }
    int Step() { return sqlite3_step(m_pStmt); }
    qint64 Int(int nColumn) const { return sqlite3_column_int64(m_pStmt, nColumn); }
    std::string Text(int nColumn) const
    {
        const unsigned char* psz = sqlite3_column_text(m_pStmt, nColumn);
        return psz ? std::string(reinterpret_cast<const char*>(psz), sqlite3_column_bytes(m_pStmt, nColumn)) : std::string();
    }

private:
    sqlite3_stmt* m_pStmt = nullptr;
    int m_nPrepare = SQLITE_ERROR;
};

// A value bound to a query's next parameter.
struct CBound
{
    CBound(const std::string& str) : pstrText(&str) {}
    CBound(qint64 n) : nValue(n) {}
    const std::string* pstrText = nullptr;
    qint64 nValue = 0;
};

inline void SetError(std::string* pstrError, const std::string& str)
{
    if (pstrError)
        *pstrError = str;
}
