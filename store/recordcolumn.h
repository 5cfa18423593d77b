#pragma once

// Declares one column of a record class: its getter, its setter and the member holding
// it. The class declares the column's Q_PROPERTY itself, in column order, with the same
// getter and setter; the properties are what the table access reads and writes.
#define GV_COLUMN(Type, name, setter)                                                                              \
public:                                                                                                            \
    Type name() const { return m_##name; }                                                                         \
    void setter(const Type& value) { m_##name = value; }                                                           \
                                                                                                                   \
private:                                                                                                           \
    Type m_##name;
