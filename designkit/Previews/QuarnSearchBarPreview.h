#pragma once

#include "designkit/Controls/Binding.h"

#include <QWidget>

namespace quarn::kit {

// Demonstration of QuarnSearchBar: one bar with its search icon over `query`.
class QuarnSearchBarPreview : public QWidget {
    Q_OBJECT
public:
    explicit QuarnSearchBarPreview(QWidget* parent = nullptr);

    Binding<QString> query;
};

} // namespace quarn::kit
