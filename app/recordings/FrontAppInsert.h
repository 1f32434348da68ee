#pragma once

// Inserting a text into the last other app in front (a recording's action result, "Insert into <app>"). The
// launcher's module, which holds the insert road, is made after the recordings and plugs this in when it is
// made. Main thread only.

#include <string>

namespace orvan {

class FrontAppInsert {
public:
    virtual ~FrontAppInsert() = default;

    // Starts inserting `text`; false when no app in front is known (nothing is written then).
    virtual bool insertIntoFrontApp(const std::string& text) = 0;
};

}  // namespace orvan
