#include "builder/Unit1.h"
#include "platform/Application.h"

#include <exception>

int main(int argc, char *argv[])
{
    TApplication app(argc, argv);
    app.setProgramIcon(QStringLiteral(":/icons/cuelist"));
    // The first window created is the main window and carries the task-bar
    // button; closing it ends the program.
    try {
        app.createForm(Form1);
    } catch (const std::exception &error) {
        return showApplicationError(error);
    }
    Form1->Show();
    return app.exec();
}
