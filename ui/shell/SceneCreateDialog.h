#pragma once

#include <QDialog>

// Creates a business scene.
class SceneCreateDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SceneCreateDialog(QWidget* parent = nullptr);
};
