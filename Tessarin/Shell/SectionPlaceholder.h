#pragma once

#include "Tessarin/Design/CachedSectionView.h"
#include "Tessarin/Shell/RootSection.h"

namespace tessarin {

// The content of a section whose screens arrive with a later subsystem (contacts, favorites,
// discover): the section's icon and title on the content background.
class SectionPlaceholder : public SectionContent {
    Q_OBJECT
public:
    explicit SectionPlaceholder(RootSection section, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tessarin
