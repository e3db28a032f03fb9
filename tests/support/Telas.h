// Screens grabbed for their checks (and written to PNG for a look by eye when ZEQ_SHOT_DIR
// names a folder), and what a grabbed picture shows.
#pragma once
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <gtest/gtest.h>

namespace testsupport {

inline QImage SalvaTela(QWidget& tela, const QString& nome)
{
    const QPixmap imagem = tela.grab();
    EXPECT_FALSE(imagem.isNull()) << nome.toStdString();
    const QString dir = qEnvironmentVariable("ZEQ_SHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        EXPECT_TRUE(imagem.save(dir + QLatin1Char('/') + nome + QStringLiteral(".png"))) << nome.toStdString();
    }
    return imagem.toImage().convertToFormat(QImage::Format_RGB32);
}

// Where w's rectangle r (all of w when r is empty) lies in the picture grabbed from tela.
inline QRect RegiaoNaTela(const QImage& imagem, const QWidget& tela, const QWidget& w, QRect r = QRect())
{
    if (r.isNull())
        r = w.rect();
    const QRect logico(w.mapTo(&tela, r.topLeft()), r.size());
    const qreal escala = imagem.devicePixelRatio();
    return QRect(qRound(logico.x() * escala), qRound(logico.y() * escala), qRound(logico.width() * escala),
                 qRound(logico.height() * escala));
}

// How many colours the inside of the region holds (its outer Margem pixels, where frames
// are drawn, left out): 1 for a blank region, more where text or an image is drawn.
inline int CoresNaRegiao(const QImage& imagem, const QRect& regiao, int Margem = 3)
{
    const QRect dentro = regiao.adjusted(Margem, Margem, -Margem, -Margem).intersected(imagem.rect());
    QSet<QRgb> cores;
    for (int y = dentro.top(); y <= dentro.bottom(); ++y)
        for (int x = dentro.left(); x <= dentro.right(); ++x)
            cores.insert(imagem.pixel(x, y));
    return static_cast<int>(cores.size());
}

} // namespace testsupport
