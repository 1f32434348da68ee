#pragma once

// The objects of one class alive now, known by address. An accessibility factory is asked about every object,
// also ones of libraries built without run-time type information (the web engine's views), on which a
// dynamic_cast crashes: it looks the object up here instead of casting it. The class adds itself in its
// constructor and removes itself in its destructor. Main thread only.

#include <QObject>

#include <unordered_set>

namespace orvan::ui {

template <class T>
class KnownObjects {
public:
    static void add(T* object) { objects().insert(static_cast<QObject*>(object)); }
    static void remove(T* object) { objects().erase(static_cast<QObject*>(object)); }
    // The object as a T when it is one alive now; none otherwise.
    static T* find(QObject* object) { return objects().count(object) != 0 ? static_cast<T*>(object) : nullptr; }

private:
    static std::unordered_set<QObject*>& objects() {
        static std::unordered_set<QObject*> known;
        return known;
    }
};

}  // namespace orvan::ui
