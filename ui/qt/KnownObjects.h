#pragma once

// The objects of one class alive now, known by address. An accessibility factory is asked about every object,
// also ones of libraries built without run-time type information (the web engine's views), on which a
// dynamic_cast crashes: it looks the object up here instead of casting it. The class adds itself in its
// constructor and removes itself in its destructor. Main thread only.

#include <QObject>
#include <QWidget>

#include <unordered_set>

// App-wide event filters and accessibility factories are handed every object, the web engine's too. Those are
// built without run-time type information, so UndefinedBehaviorSanitizer's vptr check cannot tell their type
// and stops the app at any member call, member access or cast on them. A function that must look at any object
// marks itself ORVAN_ANY_OBJECT, which leaves that one check out of it alone, and calls only Qt's out-of-line
// functions on the object: an inline one (qobject_cast, isWidgetType, isWindow) runs the one shared copy that
// the linker kept, which may be a checked one. anyWidget asks the object's meta-object instead.
#if defined(__clang__)
#define ORVAN_ANY_OBJECT __attribute__((no_sanitize("vptr")))
#else
#define ORVAN_ANY_OBJECT
#endif

namespace orvan::ui {

// The object as a widget when it is one.
ORVAN_ANY_OBJECT inline QWidget* anyWidget(QObject* object) {
    const QObject* widget = QWidget::staticMetaObject.cast(static_cast<const QObject*>(object));
    return static_cast<QWidget*>(const_cast<QObject*>(widget));
}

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
