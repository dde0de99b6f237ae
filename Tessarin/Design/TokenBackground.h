#pragma once

#include "Tessarin/Design/DesignTokens.h"

#include <QPainter>
#include <QWidget>

namespace tessarin {

// A plain widget filled with one colour token, in the appearance it is drawn in.
class TokenBackground : public QWidget {
public:
    explicit TokenBackground(const ColorToken& token, QWidget* parent = nullptr) : QWidget(parent), m_token(token) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_token.in(this));
    }

private:
    const ColorToken& m_token;
};

} // namespace tessarin
